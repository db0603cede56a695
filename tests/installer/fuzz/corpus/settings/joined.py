installerReadMeMessage = (
  u"Line one\n"
  "Line \x41 \u00e9 two"  # c
  """three
four""")
