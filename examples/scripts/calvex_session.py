"""How the example scripts let go of the Calvex they used.

calvora.CreateObject("Calvora.Application") reaches the Calvex that runs,
the user's own above all, else starts one for the script. A script ends
only a Calvex it started itself; in any other it closes only its own
documents and leaves the program running.
"""

import os


def started_here(app):
    """Whether `app` is a Calvex started for this script (CreateObject found
    none running) and not taken over by the user since: only such a Calvex
    is the script's to end, and only its window the script's to move."""
    # Imported here: a script sets up its environment before the module
    # first reads it.
    import calvora

    return calvora.ServerStartedHere(app) and not app.UserControl


def leave(app, private):
    """Ends this script's use of Calvex. A Calvex started for the script
    ends with Quit. Any other (the user's own, which CreateObject attached
    to, or one another script started) goes on with everything open in it,
    unsaved changes too: only this script's documents, its files in the
    folder `private`, are closed, without saving, and one line says so.
    The program's window (its place, size and state) is not touched."""
    if started_here(app):
        app.Quit()
        return
    mine = os.path.realpath(private) + os.sep

    def own(documents):
        found = []
        for i in range(1, documents.Count + 1):
            doc = documents.Item(i)
            if os.path.realpath(doc.FullName).startswith(mine):
                found.append(doc)
        return found

    # A problem takes its results along; the model and data documents it
    # opened follow.
    for documents in (lambda: app.Problems, lambda: app.Models, lambda: app.Circuits):
        for doc in own(documents()):
            doc.Close(False, "")
    whose = "your Calvex" if app.UserControl else "the Calvex another client started"
    print("Worked beside %s and left it running as it was; this script's documents are closed."
          % whose)
