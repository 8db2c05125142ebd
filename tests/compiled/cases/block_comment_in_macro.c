/* A block comment over lines inside a macro: each of its lines ends in a
   splice, which joins the macro's lines as it joins any others. */
#define TWICE(x)                 \
  /* the argument,               \
   * added to itself (KEPT)      \ 
   */                            \
  ((x) + (x))
/* The comment stands for a space: "- -a" is not "--a". */
#define NEGATED_TWICE(a) -/*     \
   */-a
int f(int x) { return TWICE(x); }
int g(int a) { return NEGATED_TWICE(a); }
