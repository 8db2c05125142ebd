/* A block comment over lines does not end the directive it stands in: what
   follows its closer still belongs to the directive. */
#define SUM(a, b) (a) /* the first,
                         then the second */ + (b)
#if 0 /* never alone
       */ || 1
int sum(int a, int b) { return SUM(a, b); }
#else
int sum(int a, int b) { return a - b; }
#endif
%:define TWICE(x) (x) /* a digraph's directive
  */ * 2
#define LATER \
  1 /* on a line a splice carries on
  */ + 1
int twice(int x) { return TWICE(x) + LATER; }
