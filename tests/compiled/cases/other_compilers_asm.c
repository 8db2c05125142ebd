/* Another compiler's inline assembler in a group gcc skips: an "__asm"
   without "__endasm" opens no 8051 block beyond its macro or its group, so
   the C behind it keeps its ';'. */
#ifdef _MSC_VER
#define BREAK() do { __asm int 3h } while (0)
static void pause_now(void) {
  __asm { pause }
  __asm int 3
}
#endif
int f(void) { return 1; }
int g(int x) {
  x += 1;
  return x;
}
