# Settings of the Quarlin installer. Read as data, never run.
softwareName = "Quarlin"
supportedMayaVersions = [2019]
supportedMayaPythonVersions = ["2.7"]
requiredInstallationDirectories = ["site-packages", "plug-ins", "icons"]
deletableDirectories = ["quarlin"]
installerReadMeMessage = ("Quarlin is now installed. Start Maya 2019 and load "
                          "quarlin2019 from the Plug-in Manager to begin rigging.")
