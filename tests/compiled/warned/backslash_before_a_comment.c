/* A backslash that a removed comment followed ends the converted line: the
   compiler then splices the next line on ("C:" + "#endif" here, which leaves
   the #if open; g into N's definition below), where the source's backslash
   stood before the comment and spliced nothing. No conversion avoids it
   without keeping something of the comment; --warn names both lines. */
#if 0
C:\ // a path in a block the preprocessor skips
#endif
int f(void) { return 1; }
#define N 3 \ /* a stray backslash: N is never used */
int g(void) { return 2; }
