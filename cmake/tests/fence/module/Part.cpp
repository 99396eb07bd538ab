// Returns 6 from a non-inline function, so callers must link it.
int PartValue() {
  return 6;
}
