/* A backslash that a removed comment followed ends the converted line: the
   compiler then splices the next line on ("C:" + "#endif" here, which leaves
   the #if open), where the source's backslash stood before the comment and
   spliced nothing. */
#if 0
C:\ // a path in a block the preprocessor skips
#endif
int f(void) { return 1; }
