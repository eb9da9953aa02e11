"""How the example scripts let go of the Calvex they used.

calvora.CreateObject("Calvora.Application") reaches the user's own Calvex
when one runs, else starts one for the script. A script ends only a Calvex
started for it; in the user's own it closes only its own documents.
"""

import os


def leave(app, private):
    """Ends this script's use of Calvex. A Calvex started for the script
    (UserControl False) ends with Quit. The user's own Calvex (the user
    started it or took it over: UserControl True), which CreateObject
    attached to, goes on with everything the user has open, unsaved
    changes too: only this script's documents, its files in the folder
    `private`, are closed, without saving."""
    if not app.UserControl:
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
