/* With trigraphs replaced, the comment below ends in a backslash, so the
   next line is comment too and f returns 1. */
int f(void) {
  int r = 1; // C:??/
  r = 2;
  return r;
}
