// Includes what the fence lets through; links the platform library all the same.
#include "Own.h"
#include "api/Api.h"
#include "module/Own.h"
#include "shared/public/Shared.h"

int StandValue();

int main() {
  return ApiValue() + SharedValue() + OwnValue() + StandValue() == 11 ? 0 : 1;
}
