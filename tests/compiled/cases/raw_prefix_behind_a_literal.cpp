// An identifier right behind a literal is the literal's suffix, so the quote
// behind "R" opens an ordinary string, which its line ends; read as a raw
// string it would run on to the ')d"' in the line comment below.
#if 0
const char* s = ""R"d(
#endif
int f() { return 1; }  // )d" /*
int g() { return 2; }
// */
