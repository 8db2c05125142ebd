#define SUM(a, b) \
  ((a) + /* plus */ \
   (b)) // sum
int f(int a, int b) { return SUM(a, b); }
