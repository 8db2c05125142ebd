/* GNU C asm labels and statements hold no comments; their strings are the
   assembler's text, where ";" separates instructions. */
extern int baz __asm("bazfn");
int f(void) { return baz; } // uses ; the label
void g(void) { __asm __volatile__("nop; nop" ::: "memory"); }
int h(int a) { return a; } /* ; after */
