// JSON kept in a raw string over lines: every byte of it counts.
const char* json() {
  return R"({
  "a": 1,
  "b": "x // y"
})";
}
