#!/usr/bin/python3
"""scripts/check-includes run on copies of the source tree: the tree as it is passes, an include
into a library before the including one passes, and an include against the order fails, naming
the file, the include and the rule, in each of the libraries that talk to the system and in the
auto-activation that serves font requests."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check-includes")


class CheckIncludes(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="vantyr-check-includes-")
        self.addCleanup(shutil.rmtree, self.tree)
        shutil.copytree(os.path.join(ROOT, "src"), os.path.join(self.tree, "src"))

    def add_include(self, file, header):
        """Appends the include to src/core/<file> and gives its line."""
        path = os.path.join(self.tree, "src", "core", file)
        with open(path, encoding="utf-8") as f:
            lines = f.read().count("\n")
        with open(path, "a", encoding="utf-8") as f:
            f.write(f'#include "{header}"\n')
        return lines + 1

    def run_script(self):
        return subprocess.run([sys.executable, SCRIPT, self.tree], capture_output=True, text=True)

    def test_the_tree_as_it_is_passes(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_an_include_of_a_library_before_passes(self):
        for file, header in (("system/Trash.cpp", "basics/Result.h"),
                             ("text/TextShaper.cpp", "system/SafeFiles.h"),
                             ("systemfonts/FontRegistry.cpp", "text/FontEngine.h"),
                             ("fonts/Font.h", "systemfonts/FontRegistry.h"),
                             ("autoactivation/FontRequestServer.cpp", "activation/AdobeApp.h")):
            self.add_include(file, header)
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_an_include_against_the_order_fails_in_each_library(self):
        cases = (
            # (the including file, the header it may not include, its library, the header's)
            ("basics/Json.cpp", "system/AppPaths.h", "basics", "system"),
            ("basics/Result.h", "systemfonts/FontRegistry.h", "basics", "systemfonts"),
            ("system/Trash.cpp", "text/FontEngine.h", "system", "text"),
            ("system/Preferences.h", "fonts/Font.h", "system", "fonts"),
            ("text/TextShaper.cpp", "systemfonts/FontFallback.h", "text", "systemfonts"),
            ("systemfonts/FontRegistry.cpp", "fonts/FontParser.h", "systemfonts", "fonts"),
            ("autoactivation/FontRequestServer.cpp", "library/AppState.h", "autoactivation",
             "library"),
        )
        allowed = {
            "basics": "basics",
            "system": "basics, system",
            "text": "basics, system, text",
            "systemfonts": "basics, system, text, systemfonts",
        }
        for file, header, library, target in cases:
            with self.subTest(file=file, header=header):
                self.setUp()
                line = self.add_include(file, header)
                result = self.run_script()
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f'src/core/{file}:{line}: #include "{header}": src/core/{library} '
                              f"stands below src/core/{target} and may include only "
                              f"{allowed.get(library, '')}", result.stderr)
                # The one include is the only finding.
                self.assertEqual(result.stderr.count("#include"), 1, result.stderr)

    def test_a_core_library_including_a_screen_fails(self):
        line = self.add_include("text/FontEngine.cpp", "ui/kit/Style.h")
        result = self.run_script()
        self.assertEqual(result.returncode, 1)
        self.assertIn(f'src/core/text/FontEngine.cpp:{line}: #include "ui/kit/Style.h": core code '
                      "never includes a screen", result.stderr)


if __name__ == "__main__":
    unittest.main()
