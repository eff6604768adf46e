-- Neovim, headless, with the set-up of editors/neovim: opens vehicles.dat of
-- a pack whose bus has "sped=70" and waits for the finding, asks for
-- completion after "sp", for hover on an image and for the definition of a
-- good. Run as: nvim --headless -u NONE -c "luafile neovim_test.lua" with
-- PAKSMITH_BIN, PAKSMITH_SOURCE_DIR and PACK (the pack's folder) set.
local failures = {}
local function check(ok, what)
  if not ok then
    table.insert(failures, what)
  end
end
local function finish()
  if #failures == 0 then
    io.stdout:write("neovim: 1 passed, 0 failed\n")
    vim.cmd("qall!")
  else
    io.stderr:write("neovim: " .. table.concat(failures, "\n") .. "\n")
    vim.cmd("cquit 1")
  end
end

local ok, err = pcall(function()
  vim.opt.runtimepath:prepend(os.getenv("PAKSMITH_SOURCE_DIR") .. "/editors/neovim")
  package.path = os.getenv("PAKSMITH_SOURCE_DIR") .. "/editors/neovim/?.lua;" .. package.path
  require("paksmith").setup({ cmd = { os.getenv("PAKSMITH_BIN"), "LSP" } })
  local pack = os.getenv("PACK")
  vim.cmd("edit " .. pack .. "/vehicles.dat")
  local buf = vim.api.nvim_get_current_buf()
  check(vim.bo[buf].filetype == "paksmith", "file type " .. vim.bo[buf].filetype)
  local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  local function line_of(start)
    for i, l in ipairs(lines) do
      if l:sub(1, #start) == start then
        return i - 1
      end
    end
  end

  -- The diagnostic of the planted mistake, at its line and column.
  local got = vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
  check(got, "no diagnostic arrived")
  local sped = line_of("sped=")
  local found = false
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    if d.lnum == sped and d.col == 0 and d.message:find("did you mean 'speed'", 1, true) then
      found = true
    end
  end
  check(found, "no diagnostic at " .. sped .. ":0: " .. vim.inspect(vim.diagnostic.get(buf)))

  local function request(method, line, character, extra)
    local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
    for k, v in pairs(extra or {}) do
      params[k] = v
    end
    local answers = vim.lsp.buf_request_sync(buf, method, params, 20000)
    for _, a in pairs(answers or {}) do
      if a.result then
        return a.result
      end
    end
  end

  -- Completion after "sp" on the line of the mistake.
  vim.api.nvim_buf_set_lines(buf, sped, sped + 1, false, { "sp" })
  local items = request("textDocument/completion", sped, 2)
  local labels = {}
  for _, item in ipairs(items and (items.items or items) or {}) do
    labels[item.label] = true
  end
  check(labels["speed"], "no speed among the completions")

  -- Hover on an image reference holds the tile's picture.
  local image = line_of("emptyimage[s]=bus")
  local hover = request("textDocument/hover", image, 16)
  local text = hover and hover.contents and hover.contents.value or ""
  check(text:find("data:image/png;base64,", 1, true) ~= nil, "hover without picture: " .. text:sub(1, 200))

  -- The definition of the wagon's freight is the good in goods.dat.
  local freight = line_of("freight=Coal")
  local loc = request("textDocument/definition", freight, 10)
  if loc and loc[1] then
    loc = loc[1]
  end
  check(loc and loc.uri == vim.uri_from_fname(pack .. "/goods.dat"), "definition: " .. vim.inspect(loc))
end)
if not ok then
  table.insert(failures, tostring(err))
end
finish()
