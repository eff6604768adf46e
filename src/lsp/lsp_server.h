#ifndef PAKSMITH_LSP_LSP_SERVER_H
#define PAKSMITH_LSP_LSP_SERVER_H

// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.
//
// The server's loop. One thread reads frames from the client and parses them;
// the server's thread takes the messages in order, answers requests from the
// workspace and checks the workspace when the client is quiet: no message
// waits and none is half read. A check gives way
// between two files as soon as a message arrives (it goes on from where it
// stood once the messages are answered), so a burst of edits costs one check
// at its end and the first check of a large workspace holds up no answer. A
// request the client cancels before it is answered gets the protocol's
// RequestCancelled error. The loop ends with `exit` (status 0 after
// `shutdown`, else 1) or when the client's stream ends (status 1), also in
// the middle of a message.

#include <cstdint>

// Runs the server reading `in` and writing `out`, the system's handles of
// open files. Returns the exit status.
int run_language_server(intptr_t in, intptr_t out);

// LSP: standard output becomes the protocol's channel alone (anything else
// printed goes to standard error), then the server runs on standard input
// and output.
int language_server_main();

#endif
