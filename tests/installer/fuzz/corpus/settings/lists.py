deletableDirectories = ('quarlin',)
requiredInstallationDirectories = [
 'plug-ins', 'icons',
]
x = -1.5 \n
