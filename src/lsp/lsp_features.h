#ifndef PAKSMITH_LSP_LSP_FEATURES_H
#define PAKSMITH_LSP_LSP_FEATURES_H

// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.
//
// The answers of the server, each made from the workspace's texts and its
// last check: the params and results are the protocol's JSON objects.

#include <string>

#include <nlohmann/json.hpp>

#include "lsp/lsp_workspace.h"

using json = nlohmann::json;

// file:// URIs and the paths they name (percent-encoding undone and made).
std::string uri_to_path(const std::string& uri);
std::string path_to_uri(const std::string& path);

// The params of publishDiagnostics for `path`: what the last check found in
// it (an empty list when nothing), with the version of an open file.
json diagnostics_params(const workspace_t& ws, const std::string& path);

json document_symbols(const workspace_t& ws, const json& params);
json workspace_symbols(const workspace_t& ws, const json& params);
json definition(const workspace_t& ws, const json& params);
json references(const workspace_t& ws, const json& params);
json hover(const workspace_t& ws, const json& params);
json completion(const workspace_t& ws, const json& params);
json code_actions(const workspace_t& ws, const json& params);

#endif
