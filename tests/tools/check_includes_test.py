#!/usr/bin/env python3
"""The include-direction check against copies of the tree with one wrong include planted in each."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECKER = os.path.join(ROOT, "scripts", "check_includes.py")
QT_HEADERS = sys.argv[1] if len(sys.argv) > 1 else None


def run_checker(root):
    command = [sys.executable, CHECKER, root] + (["--qt-headers", QT_HEADERS] if QT_HEADERS else [])
    return subprocess.run(command, capture_output=True, text=True)


class PlantedIncludes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="tembrel-include-check-")
        cls.copy = cls.folder.name
        for top in ("platform", "app", "host"):
            shutil.copytree(os.path.join(ROOT, top), os.path.join(cls.copy, top),
                            ignore=shutil.ignore_patterns("*.json", "*.html", "*.qml", "*.md"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def plant(self, path, line):
        """Adds `line` after the first line of `path` in the copy for one test."""
        full = os.path.join(self.copy, path)
        with open(full, encoding="utf-8") as source:
            original = source.read()
        self.addCleanup(lambda: open(full, "w", encoding="utf-8").write(original))
        first, rest = original.split("\n", 1)
        with open(full, "w", encoding="utf-8") as source:
            source.write(first + "\n" + line + "\n" + rest)

    def assertRefused(self, path, included):
        result = run_checker(self.copy)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(path + ":2:", result.stdout)
        self.assertIn(included, result.stdout)
        self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_the_tree_as_it_is_passes(self):
        result = run_checker(self.copy)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_discovery_may_not_include_transfer(self):
        path = "app/core/services/discovery/service/discovery_service.h"
        self.plant(path, '#include "core/services/transfer/records/sender_info.h"')
        self.assertRefused(path, "core/services/transfer/records/sender_info.h")

    def test_a_service_may_not_include_the_engine_wiring(self):
        path = "app/core/services/transfer/service/transfer_service.cpp"
        self.plant(path, '#include "core/engine/discovery_providers.h"')
        self.assertRefused(path, "core/engine/discovery_providers.h")

    def test_a_lower_transfer_part_may_not_include_a_higher_one(self):
        path = "app/core/services/transfer/receive/upload_sink.cpp"
        self.plant(path, '#include "core/services/transfer/web/web_receiver_routes.h"')
        self.assertRefused(path, "core/services/transfer/web/web_receiver_routes.h")

    def test_the_engine_may_not_include_the_screens(self):
        path = "app/core/engine/engine_setup.cpp"
        self.plant(path, '#include "core/widgets/popup_tracker.h"')
        self.assertRefused(path, "core/widgets/popup_tracker.h")

    def test_the_screens_may_not_include_the_host(self):
        path = "app/core/widgets/popup_tracker.cpp"
        self.plant(path, '#include "host/engine/view_controller.h"')
        self.assertRefused(path, "host/engine/view_controller.h")

    def test_platform_may_not_include_the_application(self):
        path = "platform/log/log.cpp"
        self.plant(path, '#include "core/utils/app_paths.h"')
        self.assertRefused(path, "core/utils/app_paths.h")

    def test_a_service_may_not_include_gui_headers(self):
        for path, header in [("app/core/services/transfer/send/transfer_client.cpp", "<QClipboard>"),
                             ("app/core/services/discovery/records/local_device_info.cpp", "<QtGui/QImage>"),
                             ("app/core/engine/engine_setup.cpp", "<QQmlEngine>")]:
            with self.subTest(path=path):
                self.plant(path, "#include " + header)
                self.assertRefused(path, header)
                self.doCleanups()

    def test_the_screens_may_include_gui_headers(self):
        self.plant("app/startup/app_root.cpp", "#include <QQuickItem>")
        self.assertEqual(run_checker(self.copy).returncode, 0)

    def test_the_screens_keep_their_direction(self):
        for path, header in [
                # A feature uses another only through a declared dependency (home declares the background banner).
                ("app/features/settings/settings_view_model.cpp", "features/home/home_view_model.h"),
                ("app/features/queue/queue_view_model.cpp", "features/receive/receive_view_model.h"),
                ("app/features/receive/receive_view_model.cpp", "features/queue/queue_view_model.h"),
                # The features sit below the shell and the start-up.
                ("app/features/home/home_view_model.cpp", "shell/page_factory.h"),
                ("app/features/send/send_view_model.cpp", "startup/app_root.h"),
                # The router sits below the features, the widgets below the engine's wiring.
                ("app/core/routing/app_router.cpp", "features/queue/queue_view_model.h"),
                ("app/core/engine/queue/queue_notifier.cpp", "core/routing/app_router.h"),
                ("app/core/widgets/notice_board.cpp", "core/engine/engine_setup.h"),
                ("app/core/theme/app_theme.cpp", "core/routing/app_router.h"),
                # The start-up creates the queue's model (the engine's) but makes no screen.
                ("app/startup/app_root.cpp", "features/queue/queue_view_model.h"),
                ("app/startup/app_root.cpp", "shell/page_factory.h")]:
            with self.subTest(path=path):
                self.plant(path, f'#include "{header}"')
                self.assertRefused(path, header)
                self.doCleanups()

    def test_a_new_feature_folder_is_an_area_of_its_own(self):
        folder = os.path.join(self.copy, "app", "features", "extra")
        os.makedirs(folder)
        self.addCleanup(shutil.rmtree, folder)
        path = "app/features/extra/extra_view_model.cpp"
        with open(os.path.join(self.copy, path), "w", encoding="utf-8") as source:
            source.write('#include "core/routing/page_view_model.h"\n#include "features/home/home_view_model.h"\n')
        self.plant("app/shell/screen_table.cpp", '#include "features/extra/extra_view_model.h"')
        result = run_checker(self.copy)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout.splitlines(),
                         [f"{path}:2: features/extra may not include features/home/home_view_model.h (features/home)"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
