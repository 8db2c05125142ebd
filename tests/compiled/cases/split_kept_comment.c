/* The comment formed through the splice is KEPT whole: f(6, 3) is 9. */
int f(int a, int b) {
  return a /\
/ KEPT
+ b;
}
