{$mode objfpc}
program nested;
var y: integer;
begin
  y := 0;
  { a { b } y := 1; see http://x }
  (* a (* b *) y := 2; // *)
  (* a (*) y := y + 10;
  (*) y := y + 100; *)
  {%H-}y := y {$IFDEF NEVER} + 1000 {$ENDIF};
  writeln(y); (* { *) // c
end.
