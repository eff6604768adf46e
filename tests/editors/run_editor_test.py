"""Runs one editor's headless test against `paksmith LSP`: copies the example
pack into a temporary folder, plants the mistake the test looks for
("sped=70" in vehicles.dat), marks the pack's root with a .paksmith file and
starts the editor on the test script. Usage: run_editor_test.py neovim|eglot
with PAKSMITH_BIN and PAKSMITH_SOURCE_DIR set."""
import os
import shutil
import subprocess
import sys
import tempfile

editor = sys.argv[1]
source = os.environ["PAKSMITH_SOURCE_DIR"]
tests = os.path.join(source, "tests", "editors")
with tempfile.TemporaryDirectory(prefix="lsp-" + editor + "-") as tmp:
    pack = os.path.join(tmp, "pack")
    shutil.copytree(os.path.join(source, "examples"), pack)
    path = os.path.join(pack, "vehicles.dat")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    assert "\nspeed=70\n" in text
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace("\nspeed=70\n", "\nsped=70\n", 1))
    open(os.path.join(pack, ".paksmith"), "w").close()
    env = dict(os.environ, PACK=pack, HOME=tmp, XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp, XDG_STATE_HOME=tmp)
    if editor == "neovim":
        command = ["nvim", "--headless", "-u", "NONE", "-i", "NONE", "-c",
                   "luafile " + os.path.join(tests, "neovim_test.lua")]
    else:
        command = ["emacs", "--batch", "-l", os.path.join(tests, "eglot_test.el")]
    try:
        run = subprocess.run(command, env=env, cwd=pack, stdin=subprocess.DEVNULL, timeout=240,
                             capture_output=True, text=True)
    except subprocess.TimeoutExpired:
        print(editor + ": 0 passed, 1 failed (no end in 240 s)")
        sys.exit(1)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    sys.exit(run.returncode)
