-- Neovim's own client for `paksmith LSP` (Neovim 0.7 and later). Put this
-- file in a folder of 'runtimepath' under lua/ and call
--   require("paksmith").setup({ cmd = { "paksmith", "LSP" } })
-- from init.lua. Definition files (*.dat) get the file type "paksmith"; each
-- starts or joins the server of its pack: the nearest folder above it that
-- holds a .paksmith settings file, else the file's own folder.
local M = {}

local clients = {}

local function root_of(path)
  local dir = vim.fn.fnamemodify(path, ":p:h")
  local found = vim.fn.findfile(".paksmith", dir .. ";")
  if found ~= "" then
    return vim.fn.fnamemodify(found, ":p:h")
  end
  return dir
end

function M.attach(buf, opts)
  local root = root_of(vim.api.nvim_buf_get_name(buf))
  local id = clients[root]
  if id == nil or vim.lsp.get_client_by_id(id) == nil then
    id = vim.lsp.start_client({
      name = "paksmith",
      cmd = opts.cmd,
      root_dir = root,
      workspace_folders = { { uri = vim.uri_from_fname(root), name = root } },
    })
    clients[root] = id
  end
  if id then
    vim.lsp.buf_attach_client(buf, id)
  end
  return id
end

function M.setup(opts)
  opts = opts or {}
  opts.cmd = opts.cmd or { "paksmith", "LSP" }
  local group = vim.api.nvim_create_augroup("paksmith", { clear = true })
  vim.api.nvim_create_autocmd({ "BufRead", "BufNewFile" }, {
    group = group,
    pattern = "*.dat",
    callback = function(args)
      vim.bo[args.buf].filetype = "paksmith"
      vim.bo[args.buf].commentstring = "#%s"
      M.attach(args.buf, opts)
    end,
  })
end

return M
