// The shared library Pagebridge is made of the pieces of the static library
// kel_pagebridge (see CMakeLists.txt); this unit only gives the library a source.
#include "webpage/jsbridge/public/Pagebridge.h"
