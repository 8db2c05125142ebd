int f(int a, int b) {
  return a /\
* c */ + b;
}
