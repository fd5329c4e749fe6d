#!/usr/bin/env bash
# How random_check.sh judges each combination of the generator's label, the
# checker's verdict and the interpreter's search, on small fixed programs: a
# stand-in generator writes case number S (for --seed S) and a stand-in
# checker answers the verdict its program names. A comparison that let a
# wrong verdict or a wrong label pass would weaken every random run without
# failing any.
#
#   random_check_cases.sh <random_check.sh> <kestrin_interp>
set -u
if [ $# -ne 2 ]; then
  echo "usage: random_check_cases.sh <random_check.sh> <kestrin_interp>" >&2
  exit 2
fi
script=$(realpath "$1") interp=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# label | checker's answer | program body: `fails` can reach a false
# assertion (x = 1), `holds` cannot | the report expected ("-" for none) |
# random_check.sh's exit status
cases=(
  "none|unknown|fails|MISLABELLED|1"
  "none|safe|fails|MISLABELLED, WRONG safe|1"
  "none|unsafe|holds|WRONG unsafe|1"
  "none|safe|holds|-|0"
  "none|unknown|holds|-|0"
  "off by one|safe|fails|WRONG safe|1"
  "off by one|safe|holds|unshown|0"
  "off by one|unsafe|holds|lead|0"
  "off by one|unsafe|fails|-|0"
  "off by one|unknown|holds|-|0"
  "|safe|holds|error|1"
  "none|crash|holds|error|1"
)

cat >"$work/gen" <<EOF
#!/usr/bin/env bash
# Stand-in generator: case number \$2 (the seed) of the table.
IFS='|' read -r label answer body _ <<<"\$(sed -n "\$((\$2 + 1))p" "$work/cases")"
echo "// seed \$2, index \$4, shape stub, fault: \$label"
echo "// checker: \$answer"
if [ "\$body" = fails ]; then
  echo 'int main() { int x; assert (x == 0); }'
else
  echo 'int main() { int x; assume (x > 0); assert (x >= 1); }'
fi
EOF
cat >"$work/kestrin" <<'EOF'
#!/usr/bin/env bash
# Stand-in checker: answers what the program's second line names.
case "$(sed -n 's,^// checker: ,,p' "$2")" in
  safe) echo 'The program is safe' ;;
  unsafe) echo 'The program is unsafe' ;;
  crash) echo 'Segmentation fault' >&2; exit 139 ;;
  *) echo "kestrin was not able to determine the safety of the program" ;;
esac
EOF
printf '%s\n' "${cases[@]}" >"$work/cases"
chmod +x "$work/gen" "$work/kestrin"

failures=0
for ((s = 0; s < ${#cases[@]}; s++)); do
  IFS='|' read -r label answer body want want_status <<<"${cases[$s]}"
  out=$(bash "$script" --kestrin "$work/kestrin" --interp "$interp" --gen "$work/gen" \
          --seed "$s" --count 1 --jobs 1 --timeout 10 --budget 2000 --deep-budget 5000 2>&1)
  status=$?
  got=$(printf '%s\n' "$out" | sed -n 's/^== \(.*\): seed .*/\1/p')
  [ -n "$got" ] || got=-
  if [ "$got" != "$want" ] || [ "$status" -ne "$want_status" ]; then
    echo "FAIL case $s (label '${label}', checker $answer, program $body):" \
      "expected '$want' and status $want_status, got '$got' and status $status"
    printf '%s\n' "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   case $s (label '${label}', checker $answer, program $body): ${got}, status $status"
  fi
done
echo "$failures of ${#cases[@]} cases failed"
[ "$failures" -eq 0 ]
