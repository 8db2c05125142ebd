{$mode delphi}
program silent;
var a: integer;
begin
  a := 1;
  { see http://example.org for the rule }
  a := 2;
  { end of rule }
  writeln(a);
end.
