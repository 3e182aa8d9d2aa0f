# Prints the cells of one sheet of an XLSX file, read with the standard library only:
# one line per cell, "REF<TAB>KIND<TAB>VALUE<TAB>FORMULA<TAB>NUMBER FORMAT", KIND s (text), n (number),
# b (bool).
# The first line lists the sheet names, the second the frozen rows and the autofilter range.
import sys, zipfile, xml.etree.ElementTree as ET

M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
book = zipfile.ZipFile(sys.argv[1])
sheet = int(sys.argv[2])
names = [s.get('name') for s in ET.fromstring(book.read('xl/workbook.xml')).iter(M + 'sheet')]
strings = []
if 'xl/sharedStrings.xml' in book.namelist():
    for si in ET.fromstring(book.read('xl/sharedStrings.xml')).iter(M + 'si'):
        strings.append(''.join(t.text or '' for t in si.iter(M + 't')))
styles = ET.fromstring(book.read('xl/styles.xml'))
codes = {n.get('numFmtId'): n.get('formatCode') for n in styles.iter(M + 'numFmt')}
codes.update({'0': 'General', '1': '0', '2': '0.00', '3': '#,##0', '4': '#,##0.00', '49': '@'})
xfs = [codes.get(x.get('numFmtId'), x.get('numFmtId')) for x in styles.find(M + 'cellXfs').iter(M + 'xf')]
root = ET.fromstring(book.read('xl/worksheets/sheet%d.xml' % sheet))
pane = root.find('.//' + M + 'pane')
autofilter = root.find(M + 'autoFilter')
print('\t'.join(names))
print((pane.get('ySplit') if pane is not None else '') + '\t' + (autofilter.get('ref') if autofilter is not None else ''))
for c in root.iter(M + 'c'):
    v, f = c.find(M + 'v'), c.find(M + 'f')
    if v is None and f is None:
        continue
    kind = c.get('t', 'n')
    value = v.text if v is not None else ''
    if kind == 's':
        value = strings[int(value)]
    print('\t'.join([c.get('r'), kind, value.replace('\t', ' ').replace('\n', ' '), f.text if f is not None else '',
                     xfs[int(c.get('s', '0'))]]))
