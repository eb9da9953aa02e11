"""The removal of a test's private folder (registry, home and runtime
folder of the programs it starts).

A Calvex that is still ending when the test removes its folder may write
its settings there at the same moment: the removal then finds the folder
not empty and leaves it behind in the temporary folder. It is tried again
until the folder is gone (at most half a second); a program that has seen
its settings folder removed does not make it again."""

import os
import shutil
import time


def remove(path):
    for _ in range(50):
        shutil.rmtree(path, ignore_errors=True)
        if not os.path.lexists(path):
            return
        time.sleep(0.01)
