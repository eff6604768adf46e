// Starts `paksmith LSP` for the definition files of the workspace and tells
// it when definition files, sheets, pak files or the settings change on disk.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const program = vscode.workspace.getConfiguration("paksmith").get("path") || "paksmith";
  const server = { command: program, args: ["LSP"] };
  client = new LanguageClient("paksmith", "Paksmith", { run: server, debug: server }, {
    documentSelector: [{ scheme: "file", language: "paksmith-dat" }],
    synchronize: {
      fileEvents: vscode.workspace.createFileSystemWatcher("**/{*.dat,*.DAT,*.png,*.PNG,*.pak,.paksmith}"),
    },
  });
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
