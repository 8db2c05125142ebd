/* A division split by a splice. */
int f(int a, int b) {
  return a /\
b;
}
