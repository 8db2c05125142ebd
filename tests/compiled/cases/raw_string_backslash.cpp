// A backslash ending a line inside a raw string splices nothing.
const char* path() {
  return R"(C:\temp\
next)";
}
