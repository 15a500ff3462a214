// Included by the framework's JPEG loader, inside a namespace of its own, on Windows only.
// The library's Windows configuration leaves "boolean" to the system's rpcndr.h (an
// unsigned char, as the library was built with), so the loader's namespace lacks the
// name it refers to; this gives it the same type there.
typedef unsigned char boolean;
#include_next <jpeglib.h>
