#include <sys//types.h>  // a doubled slash in a header name
pid_t id(pid_t p) { return p; }
