/* Where trigraphs are replaced, the '/' of "??/" is a backslash's and starts
   no comment, also in a block the preprocessor skips. */
#if 0
a ??/* would open a comment up to the one below without trigraphs
#endif
int f(void) { return 1; }
/* */
