program unnamed;
var y: integer;
begin
  y := 1;
  { outer { inner } // still comment }
  y := 2;
  { closes the rest }
  writeln(y);
end.
