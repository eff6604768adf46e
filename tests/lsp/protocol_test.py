"""The language server driven over its protocol by a client of its own: every
feature on a copy of the example pack, positions in UTF-16 with non-ASCII
text, malformed messages, a client that goes away in the middle of a message,
and a burst of 1,000 edits. Run by CTest with the path of the paksmith binary
and the source folder."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lsp_client  # noqa: E402
from lsp_client import uri  # noqa: E402

BIN = os.environ["PAKSMITH_BIN"]
SOURCE = os.environ["PAKSMITH_SOURCE_DIR"]


def line_of(text, start):
    return next(i for i, l in enumerate(text.split("\n")) if l.startswith(start))


class PackTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lsp-test-")
        self.pack = os.path.join(self.dir, "pack")
        shutil.copytree(os.path.join(SOURCE, "examples"), self.pack)
        self.vehicles = os.path.join(self.pack, "vehicles.dat")
        self.goods = os.path.join(self.pack, "goods.dat")
        with open(self.vehicles, encoding="utf-8") as f:
            self.text = f.read()
        self.client = lsp_client.Client(BIN, self.pack)
        self.client.initialize()

    def tearDown(self):
        self.client.kill()
        shutil.rmtree(self.dir)

    def open_with(self, old, new):
        text = self.text.replace(old, new, 1)
        self.client.open(self.vehicles, text)
        return text


class Diagnostics(PackTest):
    def test_a_planted_mistake_at_its_line_and_column_with_a_fix(self):
        text = self.open_with("speed=70", "sped=70")
        diags = self.client.diagnostics(self.vehicles, lambda d: len(d) > 0)
        line = line_of(text, "sped=")
        [d] = [d for d in diags if "sped" in d["message"] or d["range"]["start"]["line"] == line]
        self.assertEqual(d["range"], {"start": {"line": line, "character": 0}, "end": {"line": line, "character": 4}})
        self.assertEqual(d["severity"], 2)
        self.assertEqual(d["code"], "unknown-key")
        self.assertIn("did you mean 'speed'?", d["message"])
        actions = self.client.request("textDocument/codeAction", {
            "textDocument": {"uri": uri(self.vehicles)}, "range": d["range"],
            "context": {"diagnostics": [d]}})["result"]
        edit = actions[0]["edit"]["changes"][uri(self.vehicles)][0]
        self.assertEqual(edit, {"range": d["range"], "newText": "speed"})

    def test_a_byte_order_mark_is_removed_by_its_fix(self):
        self.client.open(self.vehicles, "\ufeff" + self.text)
        diags = self.client.diagnostics(self.vehicles, lambda d: len(d) > 0)
        [d] = [d for d in diags if "byte-order mark" in d["message"]]
        self.assertEqual(d["range"]["start"], {"line": 0, "character": 0})
        actions = self.client.request("textDocument/codeAction", {
            "textDocument": {"uri": uri(self.vehicles)}, "range": d["range"],
            "context": {"diagnostics": [d]}})["result"]
        edit = actions[0]["edit"]["changes"][uri(self.vehicles)][0]
        # The mark is one UTF-16 unit.
        self.assertEqual(edit, {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 1}},
                                "newText": ""})

    def test_a_reference_to_a_good_of_another_file_follows_that_file(self):
        self.client.open(self.vehicles)
        self.assertEqual(self.client.diagnostics(self.vehicles), [])
        # Renaming Coal in goods.dat breaks the wagon's freight in vehicles.dat.
        with open(self.goods, encoding="utf-8") as f:
            goods = f.read()
        self.client.open(self.goods, goods)
        self.client.change(self.goods, 2, goods.replace("name=Coal", "name=Kohle"))
        diags = self.client.diagnostics(self.vehicles, lambda d: len(d) > 0)
        freight = line_of(self.text, "freight=Coal")
        found = [d for d in diags if d["range"]["start"]["line"] == freight]
        self.assertTrue(found, diags)
        self.assertEqual(found[0]["severity"], 1)
        self.assertEqual(found[0]["range"]["start"]["character"], len("freight="))
        self.assertIn("no good object named 'Coal'", found[0]["message"])
        # And put back, the finding goes.
        self.client.change(self.goods, 3, goods)
        self.client.diagnostics(self.vehicles, lambda d: d == [])

    def test_a_suppression_comment_holds_for_findings_across_files(self):
        # The wagon's reference to Coal is silenced, the bus's is not.
        text = self.text.replace("freight=Coal", "# paksmith: ignore unresolved-reference\nfreight=Coal", 1)
        text = text.replace("freight=Passagiere", "freight=Coal", 1)
        self.client.open(self.vehicles, text)
        with open(self.goods, encoding="utf-8") as f:
            goods = f.read()
        self.client.open(self.goods, goods.replace("name=Coal", "name=Kohle"))
        diags = self.client.diagnostics(self.vehicles, lambda d: len(d) > 0)
        lines = [d["range"]["start"]["line"] for d in diags if d.get("code") == "unresolved-reference"]
        self.assertEqual(lines, [line_of(text, "freight=Coal")])
        self.assertLess(lines[0], line_of(text, "# paksmith: ignore"))

    def test_a_duplicate_names_the_other_definition(self):
        # goods.dat comes first, so the Gravel of vehicles.dat is the second one.
        with open(self.goods, encoding="utf-8") as f:
            goods = f.read() + "\n---\nobj=good\nname=Gravel\n"
        self.client.open(self.goods, goods)
        self.client.open(self.vehicles)
        diags = self.client.diagnostics(self.vehicles, lambda d: len(d) > 0)
        dup = [d for d in diags if "another good object" in d["message"]]
        self.assertTrue(dup, diags)
        self.assertEqual(dup[0]["range"]["start"]["line"], line_of(self.text, "obj=good"))
        related = dup[0]["relatedInformation"][0]["location"]
        self.assertEqual(related["uri"], uri(self.goods))
        self.assertEqual(related["range"]["start"]["line"], goods.split("\n").index("name=Gravel") - 1)

    def test_utf16_columns_after_characters_beyond_one_unit(self):
        # "🚂" is 4 bytes of UTF-8 and 2 units of UTF-16, "ü" 2 bytes and 1 unit.
        text = self.open_with("freight=Passagiere", "freight=ü🚂Passagiere")
        diags = self.client.diagnostics(self.vehicles, lambda d: len(d) > 0)
        line = line_of(text, "freight=")
        [d] = [d for d in diags if d["range"]["start"]["line"] == line]
        self.assertEqual(d["range"]["start"]["character"], 8)
        self.assertEqual(d["range"]["end"]["character"], 8 + 1 + 2 + len("Passagiere"))
        # An incremental edit placed in UTF-16 units: delete "ü🚂" (3 units).
        self.client.change(self.vehicles, 2, edit=({"start": {"line": line, "character": 8},
                                                    "end": {"line": line, "character": 11}}, ""))
        self.client.diagnostics(self.vehicles, lambda d: d == [])
        # A hover after the emoji finds the value of its own line.
        self.client.change(self.vehicles, 3, text.replace("name=CityBus", "name=🚂Bus"))
        self.client.diagnostics(self.vehicles, lambda d: any(x["range"]["start"]["line"] == line for x in d))
        hover = self.client.at("textDocument/hover", self.vehicles, line_of(text, "intro_year"), 12)["result"]
        self.assertIn("June 1955", hover["contents"]["value"])


class Settings(unittest.TestCase):
    def test_goods_of_a_pak_named_in_the_settings(self):
        with tempfile.TemporaryDirectory(prefix="lsp-settings-") as tmp:
            base = os.path.join(tmp, "base")
            pack = os.path.join(tmp, "pack")
            os.makedirs(base)
            os.makedirs(pack)
            with open(os.path.join(base, "goods.dat"), "w") as f:
                f.write("obj=good\nname=Timber\n")
            subprocess.run([BIN, "QUIET", "PAK", "goods.pak", "goods.dat"], cwd=base, check=True,
                           stdout=subprocess.DEVNULL)
            path = os.path.join(pack, "cars.dat")
            text = "obj=vehicle\nname=Truck\nwaytype=road\nfreight=Timber\n"
            with open(path, "w") as f:
                f.write(text)
            for settings, found in (("", True), ("# the base set\npak=../base/goods.pak\n", False)):
                with open(os.path.join(pack, ".paksmith"), "w") as f:
                    f.write(settings)
                c = lsp_client.Client(BIN, pack)
                try:
                    c.initialize()
                    c.open(path, text)
                    diags = c.diagnostics(path)
                    self.assertEqual(any("no good object named 'Timber'" in d["message"] for d in diags), found,
                                     (settings, diags))
                    if not found:
                        items = c.at("textDocument/completion", path, 3, 8)["result"]
                        self.assertIn("Timber", [i["label"] for i in items])
                    c.shutdown()
                finally:
                    c.kill()


class Navigation(PackTest):
    def test_symbols_of_the_document_and_the_workspace(self):
        self.client.open(self.vehicles)
        symbols = self.client.request("textDocument/documentSymbol",
                                      {"textDocument": {"uri": uri(self.vehicles)}})["result"]
        self.assertEqual([s["name"] for s in symbols], ["good.Gravel", "vehicle.CityBus", "vehicle.HopperWagon"])
        bus = symbols[1]
        self.assertEqual(bus["range"]["start"]["line"], line_of(self.text, "obj=vehicle"))
        self.assertIn("speed", [c["name"] for c in bus["children"]])
        found = self.client.request("workspace/symbol", {"query": "townroad"})["result"]
        self.assertEqual([(s["name"], s["location"]["uri"]) for s in found],
                         [("way.TownRoad", uri(os.path.join(self.pack, "ways.dat")))])

    def test_definition_and_references_of_goods_and_ways(self):
        self.client.open(self.vehicles)
        self.client.diagnostics(self.vehicles)
        coal = line_of(self.text, "freight=Coal")
        loc = self.client.at("textDocument/definition", self.vehicles, coal, 10)["result"]
        with open(self.goods, encoding="utf-8") as f:
            goods = f.read()
        self.assertEqual(loc["uri"], uri(self.goods))
        self.assertEqual(loc["range"]["start"]["line"], line_of(goods, "obj=good"))
        refs = self.client.at("textDocument/references", self.vehicles, coal, 10,
                              context={"includeDeclaration": True})["result"]
        places = sorted((r["uri"], r["range"]["start"]["line"]) for r in refs)
        self.assertIn((uri(self.goods), line_of(goods, "name=Coal")), places)
        self.assertIn((uri(self.vehicles), coal), places)
        self.assertIn((uri(self.vehicles), line_of(self.text, "freightimagetype[0]=Coal")), places)
        # A way's references, asked from its name.
        ways = os.path.join(self.pack, "ways.dat")
        with open(ways, encoding="utf-8") as f:
            ways_text = f.read()
        refs = self.client.at("textDocument/references", ways, line_of(ways_text, "name=TownRoad"), 6,
                              context={"includeDeclaration": False})["result"]
        self.assertIn(uri(os.path.join(self.pack, "tunnels.dat")), [r["uri"] for r in refs])

    def test_definition_of_an_image_is_its_sheet(self):
        self.client.open(self.vehicles)
        self.client.diagnostics(self.vehicles)
        loc = self.client.at("textDocument/definition", self.vehicles, line_of(self.text, "emptyimage[s]=bus"),
                             16)["result"]
        self.assertEqual(loc["uri"], uri(os.path.join(self.pack, "bus.png")))

    def test_hover_of_an_image_holds_the_tile(self):
        self.client.open(self.vehicles)
        self.client.diagnostics(self.vehicles)
        hover = self.client.at("textDocument/hover", self.vehicles, line_of(self.text, "emptyimage[s]=bus"),
                               16)["result"]
        value = hover["contents"]["value"]
        self.assertIn("](data:image/png;base64,iVBORw0KGgo", value)
        # An image the writer never came to, as it stopped at a bad way type before, is shown all the same.
        text = self.text.replace("waytype=road", "waytype=rails", 1)
        self.client.change(self.vehicles, 2, text)
        self.client.diagnostics(self.vehicles, lambda d: any(x.get("severity") == 1 for x in d))
        hover = self.client.at("textDocument/hover", self.vehicles, line_of(text, "emptyimage[s]=bus"), 16)["result"]
        self.assertIn("](data:image/png;base64,iVBORw0KGgo", hover["contents"]["value"])
        self.client.change(self.vehicles, 3, self.text)
        # A reference to a good tells where it is defined.
        hover = self.client.at("textDocument/hover", self.vehicles, line_of(self.text, "freight=Coal"),
                               10)["result"]
        self.assertIn("good Coal", hover["contents"]["value"])
        self.assertIn("goods.dat", hover["contents"]["value"])


class Completion(PackTest):
    def labels(self, line, character):
        return [i["label"] for i in self.client.at("textDocument/completion", self.vehicles, line,
                                                   character)["result"]]

    def test_keys_type_words_and_names(self):
        self.client.open(self.vehicles)
        self.client.diagnostics(self.vehicles)
        speed = line_of(self.text, "speed=")
        self.client.change(self.vehicles, 2, edit=({"start": {"line": speed, "character": 0},
                                                    "end": {"line": speed, "character": 8}}, "sp"))
        self.assertIn("speed", self.labels(speed, 2))
        self.assertIn("vehicle", self.labels(line_of(self.text, "obj=vehicle"), 4))
        freight = line_of(self.text, "freight=Coal")
        self.assertIn("Gravel", self.labels(freight, 8))
        self.assertIn("road", self.labels(line_of(self.text, "waytype="), 8))
        self.assertIn("wagon", self.labels(line_of(self.text, "emptyimage[s]=wagon"), 14))

    def test_keys_from_the_schema_with_their_descriptions_and_snippets(self):
        self.client.open(self.vehicles)
        self.client.diagnostics(self.vehicles)
        items = {i["label"]: i for i in self.client.at("textDocument/completion", self.vehicles,
                                                          line_of(self.text, "speed="), 0)["result"]}
        self.assertIn("km/h", items["speed"]["detail"])
        self.assertTrue(items["speed"]["documentation"])
        image = items["emptyimage[<dir>]"]
        self.assertEqual(image["insertTextFormat"], 2)
        self.assertEqual(image["insertText"], "emptyimage[${1|s,w,sw,se,n,e,ne,nw|}]")
        # Hover on a key and on its value.
        speed = line_of(self.text, "speed=")
        key = self.client.at("textDocument/hover", self.vehicles, speed, 2)["result"]["contents"]["value"]
        self.assertIn("**speed**", key)
        self.assertIn("0 to 65535", key)
        value = self.client.at("textDocument/hover", self.vehicles, speed, 7)["result"]["contents"]["value"]
        self.assertIn("70` km/h", value)


class Protocol(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lsp-proto-")
        with open(os.path.join(self.dir, "x.dat"), "w") as f:
            f.write("obj=good\nname=Sand\n")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_malformed_messages_get_errors_and_the_server_goes_on(self):
        c = lsp_client.Client(BIN, self.dir)
        try:
            c.initialize()
            c.send_raw(b"Content-Length: 9\r\n\r\n{not json")
            self.assertEqual(c.read_message()["error"]["code"], -32700)
            c.send_raw(b"Content-Type: x\r\n\r\n")
            err = c.read_message()["error"]
            self.assertEqual(err["code"], -32700)
            self.assertIn("Content-Length", err["message"])
            c.send({"jsonrpc": "2.0", "id": 77, "params": {}})
            self.assertEqual(c.read_message(), {"jsonrpc": "2.0", "id": 77, "error": {
                "code": -32600, "message": "a message needs a method name"}})
            self.assertEqual(c.request("no/such", {})["error"]["code"], -32601)
            self.assertEqual(c.request("textDocument/hover", {"nothing": 1})["error"]["code"], -32602)
            r, status = c.shutdown()
            self.assertIsNone(r["result"])
            self.assertEqual(status, 0)
        finally:
            c.kill()

    def test_requests_before_initialize_and_exit_without_shutdown(self):
        c = lsp_client.Client(BIN, self.dir)
        try:
            self.assertEqual(c.request("workspace/symbol", {"query": ""})["error"]["code"], -32002)
            c.notify("exit", None)
            self.assertEqual(c.proc.wait(timeout=20), 1)
        finally:
            c.kill()

    def test_a_client_that_goes_away_in_the_middle_of_a_message(self):
        c = lsp_client.Client(BIN, self.dir)
        try:
            c.initialize()
            c.send_raw(b'Content-Length: 500\r\n\r\n{"jsonrpc":"2.0","id":2,"meth')
            c.proc.stdin.close()
            self.assertEqual(c.proc.wait(timeout=20), 1)
            self.assertIn(b"ended inside a message", c.proc.stderr.read())
        finally:
            c.kill()

    def test_a_cancelled_request(self):
        c = lsp_client.Client(BIN, self.dir)
        try:
            c.initialize()
            # Both arrive in one write, so the cancellation is read before the request is answered.
            c.send_raw(lsp_client.frame({"jsonrpc": "2.0", "id": 5, "method": "workspace/symbol",
                                         "params": {"query": ""}}) +
                       lsp_client.frame({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 5}}))
            r = c.response(5)
            self.assertTrue(r.get("error", {}).get("code") == -32800 or "result" in r, r)
            c.shutdown()
        finally:
            c.kill()

    def test_the_first_check_of_many_files_shows_progress(self):
        for i in range(30):
            with open(os.path.join(self.dir, "g%02d.dat" % i), "w") as f:
                f.write("obj=good\nname=G%d\n---\nobj=vehicle\nname=V%d\nfreight=G%d\n" % (i, i, (i + 1) % 30))
        c = lsp_client.Client(BIN, self.dir)
        try:
            c.request("initialize", {"rootUri": uri(self.dir), "capabilities": {"window": {"workDoneProgress": True}}})
            c.notify("initialized", {})
            # Answered whatever the check is doing.
            found = c.request("workspace/symbol", {"query": "v2"})["result"]
            self.assertIn("vehicle.V2", [s["name"] for s in found])
            deadline = time.monotonic() + 30
            while not any(m.get("method") == "$/progress" and m["params"]["value"]["kind"] == "end"
                          for m in c.notifications):
                self.assertLess(time.monotonic(), deadline)
                c.notifications.append(c.read_message())
            methods = [m["method"] for m in c.notifications if "method" in m]
            self.assertIn("window/workDoneProgress/create", methods)
            kinds = [m["params"]["value"]["kind"] for m in c.notifications if m.get("method") == "$/progress"]
            self.assertEqual((kinds[0], kinds[-1]), ("begin", "end"))
            c.shutdown()
        finally:
            c.kill()

    def test_a_thousand_rapid_edits(self):
        c = lsp_client.Client(BIN, self.dir)
        path = os.path.join(self.dir, "x.dat")
        try:
            c.initialize()
            c.open(path, "obj=good\nname=Sand\n")
            data = b""
            for v in range(2, 1002):
                text = "obj=good\nname=Sand\nvalue=%d\n" % v
                data += lsp_client.frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                    "textDocument": {"uri": uri(path), "version": v}, "contentChanges": [{"text": text}]}})
            # The last edit leaves a mistake behind.
            data += lsp_client.frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri(path), "version": 1002},
                "contentChanges": [{"text": "obj=good\nname=Sand\nvalu=3\n"}]}})
            c.send_raw(data)
            diags = c.diagnostics(path, lambda d: len(d) == 1, timeout=60)
            self.assertEqual(diags[0]["range"]["start"]["line"], 2)
            last = [m for m in c.notifications if m.get("method") == "textDocument/publishDiagnostics"][-1]
            self.assertEqual(last["params"]["version"], 1002)
            symbols = c.request("textDocument/documentSymbol", {"textDocument": {"uri": uri(path)}})["result"]
            self.assertEqual([k["name"] for k in symbols[0]["children"]], ["obj", "name", "valu"])
            # Far fewer checks than edits: the burst is taken in before the workspace is checked.
            published = [m for m in c.notifications if m.get("method") == "textDocument/publishDiagnostics"]
            self.assertLess(len(published), 100, "%d checks for 1,001 edits" % len(published))
            c.shutdown()
        finally:
            c.kill()


if __name__ == "__main__":
    unittest.main()
