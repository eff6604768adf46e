// The TextMate grammar of the VS Code extension (editors/vscode), run by
// vscode-textmate with the Oniguruma engine of vscode-oniguruma, as VS Code
// runs it: every kind of line of a definition file gets its scopes.
// NODE_PATH names the node_modules folder that `make test` fills.
const fs = require("fs");
const path = require("path");
const source = process.env.PAKSMITH_SOURCE_DIR;
let textmate, oniguruma;
try {
  textmate = require("vscode-textmate");
  oniguruma = require("vscode-oniguruma");
} catch (e) {
  console.error("grammar: vscode-textmate and vscode-oniguruma are not installed in " + process.env.NODE_PATH +
                " (make test installs them): " + e.message);
  process.exit(1);
}

const grammarPath = path.join(source, "editors/vscode/syntaxes/paksmith-dat.tmLanguage.json");
const wasm = fs.readFileSync(require.resolve("vscode-oniguruma/release/onig.wasm")).buffer;

const sample = [
  "# A comment line",
  "obj=vehicle",
  "name=CityBus",
  "speed=70",
  "weight=11.5",
  "emptyimage[s]=bus.0.0",
  "freightimage[0][sw]=wagon.1.2,4,-3",
  "icon=> icons/bus.3",
  "freight=Passagiere",
  " indented=is a comment",
  "---",
];
// [line, text of the token, a scope it must have]
const expected = [
  [0, "# A comment line", "comment.line.number-sign.paksmith-dat"],
  [1, "obj", "variable.other.key.paksmith-dat"],
  [1, "=", "keyword.operator.assignment.paksmith-dat"],
  [1, "vehicle", "entity.name.type.paksmith-dat"],
  [2, "name", "variable.other.key.paksmith-dat"],
  [2, "CityBus", "string.unquoted.value.paksmith-dat"],
  [3, "70", "constant.numeric.paksmith-dat"],
  [4, "11.5", "constant.numeric.paksmith-dat"],
  [5, "emptyimage", "variable.other.key.paksmith-dat"],
  [5, "[", "punctuation.definition.index.begin.paksmith-dat"],
  [5, "s", "constant.other.index.paksmith-dat"],
  [5, "bus", "string.other.sheet.paksmith-dat"],
  [5, "bus", "meta.image-reference.paksmith-dat"],
  [5, "0", "constant.numeric.image.paksmith-dat"],
  [6, "sw", "constant.other.index.paksmith-dat"],
  [6, "wagon", "string.other.sheet.paksmith-dat"],
  [6, "-3", "constant.numeric.offset.paksmith-dat"],
  [7, "> icons/bus", "string.other.sheet.paksmith-dat"],
  [7, "3", "constant.numeric.image.paksmith-dat"],
  [8, "Passagiere", "string.unquoted.value.paksmith-dat"],
  [9, " indented=is a comment", "comment.line.number-sign.paksmith-dat"],
  [10, "---", "meta.separator.paksmith-dat"],
];
// What must not happen: a number read as an image reference, a name as a number.
const absent = [
  [4, "11.5", "meta.image-reference.paksmith-dat"],
  [8, "Passagiere", "constant.numeric.paksmith-dat"],
];

(async () => {
  await oniguruma.loadWASM(wasm);
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scope) =>
      scope === "source.paksmith-dat"
        ? textmate.parseRawGrammar(fs.readFileSync(grammarPath, "utf8"), grammarPath)
        : null,
  });
  const grammar = await registry.loadGrammar("source.paksmith-dat");
  let state = textmate.INITIAL;
  const tokens = sample.map((line) => {
    const r = grammar.tokenizeLine(line, state);
    state = r.ruleStack;
    return r.tokens.map((t) => ({ text: line.substring(t.startIndex, t.endIndex), scopes: t.scopes }));
  });
  const failures = [];
  const has = (line, text, scope) => tokens[line].some((t) => t.text === text && t.scopes.includes(scope));
  for (const [line, text, scope] of expected) {
    if (!has(line, text, scope)) {
      failures.push(`line ${line} '${text}' lacks ${scope}: ${JSON.stringify(tokens[line])}`);
    }
  }
  for (const [line, text, scope] of absent) {
    if (has(line, text, scope)) failures.push(`line ${line} '${text}' has ${scope}`);
  }
  if (failures.length) {
    console.error(failures.join("\n"));
    console.log("grammar: 0 passed, 1 failed");
    process.exit(1);
  }
  console.log("grammar: 1 passed, 0 failed");
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
