/* gcc reads "a // c" here, so f(6, 3) is 9. */
int f(int a, int b) {
  return a /\
/ c
+ b;
}
