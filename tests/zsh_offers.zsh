# Prints what an interactive zsh offers for "kez " when the tree TREE is
# installed at PREFIX: zsh's own fpath, where each folder under PREFIX that
# TREE holds is taken from TREE instead. Prints "bound: FUNCTION", then
# "offers: WORDS".
# usage: zsh -f zsh_offers.zsh TREE PREFIX
zmodload zsh/zpty || exit 2
tree=$1 prefix=${2%/}
dirs=()
for dir in $fpath; do
  [[ $dir == $prefix/* && -d $tree$dir ]] && dirs+=($tree$dir) || dirs+=($dir)
done
rc=$(mktemp -d) || exit 2
# No global start-up files: only this one. compadd is wrapped to print the
# matches that each call adds.
cat > $rc/.zshrc <<RC
fpath=(${(j: :)${(@q)dirs}})
autoload -Uz compinit && compinit -u -D
compadd() {
  local -a hits
  builtin compadd -O hits "\$@"
  (( \${#hits} )) && print -r -- "offers: \${(j: :)hits}"
  builtin compadd "\$@"
}
print -r -- "bound: \${_comps[kez]:-nothing}"
PROMPT='%% '
RC
export ZDOTDIR=$rc
zpty shell zsh -d -i
zpty -n -w shell $'kez \t'
seen=""
for attempt in {1..50}; do
  while zpty -r -t shell chunk; do seen+=$chunk; done
  [[ $seen == *offers:* ]] && break
  sleep 0.1
done
zpty -d shell
rm -rf $rc
print -rl -- ${(M)${(f)seen//$'\r'/}:#(bound|offers):*}
