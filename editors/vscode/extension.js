// The client: starts `relsql --lsp` for the workspace's .ra files, with its settings for the
// language, the target, the schema file and the database, and shows the rows of a statement run
// from its code lens.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function settings() {
  const c = vscode.workspace.getConfiguration('relsql');
  return {
    extended: c.get('extended', true),
    target: c.get('target', 'classic'),
    schema: c.get('schema', ''),
    database: c.get('database', ''),
  };
}

async function activate(context) {
  const output = vscode.window.createOutputChannel('relsql');
  const command = vscode.workspace.getConfiguration('relsql').get('path', 'relsql');
  const server = { command, args: ['--lsp'], transport: TransportKind.stdio };
  client = new LanguageClient('relsql', 'relsql', server, {
    documentSelector: [{ language: 'relalg' }],
    initializationOptions: settings(),
    outputChannel: output,
    synchronize: { configurationSection: 'relsql' },
    middleware: {
      // The rows of a statement run on the database go to the output channel.
      executeCommand: async (name, args, next) => {
        const text = await next(name, args);
        if (typeof text === 'string') {
          output.append(text);
          output.show(true);
        }
        return text;
      },
    },
  });
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration((e) => {
      if (e.affectsConfiguration('relsql.path')) {
        vscode.window.showInformationMessage('relsql: reload the window to start the new relsql.path');
      }
    }),
  );
  await client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
