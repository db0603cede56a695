softwareName = f('x')
