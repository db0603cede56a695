softwareName = 'Quarlin'
supportedMayaVersions = [2019, 2013.5]
