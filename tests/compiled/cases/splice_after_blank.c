int f(void) {
  int r = 1; /* the next line is comment too */ // C:\temp\	
  r = 2;
  return r;
}
