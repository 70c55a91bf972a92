#!/usr/bin/python3
"""Writes crs/crs_tables_generated.cpp and crs/data/DIFFERENCES.md.

Run by hand at development time (never by the build), with Debian's python3
and the proj.db of Debian's proj-data:

    /usr/bin/python3 scripts/generate_crs_tables.py [path/to/proj.db]

Inputs: the catalogue's own tables in crs/data/*.csv (codes, WKT-style names
and values as the catalogue defines them) and, for the datum transformations
that the catalogue names by EPSG code only, their parameters in proj.db.
Where the two disagree the catalogue's values win, and every difference is
listed in DIFFERENCES.md.
"""
import csv
import datetime
import math
import os
import re
import sqlite3
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, 'crs', 'data')
OUT_CPP = os.path.join(ROOT, 'crs', 'crs_tables_generated.cpp')
OUT_DIFF = os.path.join(DATA, 'DIFFERENCES.md')

ARCSEC = math.pi / 648000
METHODS = ('9603', '9606', '9607', '9618', '9619', '9636')

# Codes the catalogue's tables leave open or give twice, chosen here: each is
# the code that the table's own rule gives the row, free elsewhere.
CHOSEN_DATUM_CODES = {'Voirol_Unifie_1960_Paris': 6812}
CHOSEN_GEOGRAPHIC_CODES = {'International_1967': 4023, 'Kuwait_Oil_Company': 4246, 'Conakry_1905': 4315}


def read_csv(name):
    with open(os.path.join(DATA, name), newline='', encoding='utf-8') as f:
        return list(csv.DictReader(f))


def find_proj_db():
    if len(sys.argv) > 1:
        return sys.argv[1]
    out = subprocess.run(['projinfo', '--searchpaths'], capture_output=True, text=True, check=True).stdout
    for folder in out.split():
        path = os.path.join(folder, 'proj.db')
        if os.path.exists(path):
            return path
    sys.exit('proj.db not found')


class ProjDb:
    def __init__(self, path):
        self.db = sqlite3.connect(path)
        self.meta = dict(self.db.execute('SELECT key, value FROM metadata'))
        self.uom = {str(code): (kind, factor) for code, kind, factor in
                    self.db.execute("SELECT code, type, conv_factor FROM unit_of_measure WHERE auth_name='EPSG'")}

    def one(self, sql, *args):
        return self.db.execute(sql, args).fetchone()


def dms_to_degrees(value):
    """EPSG's sexagesimal DMS (9110): DDD.MMSSsss."""
    sign = -1 if value < 0 else 1
    text = '%.10f' % abs(value)
    whole, frac = text.split('.')
    frac = (frac + '0' * 10)[:10]
    minutes = int(frac[:2])
    seconds = float(frac[2:4] + '.' + frac[4:])
    return sign * (int(whole) + minutes / 60 + seconds / 3600)


def angle_in_radians(db, value, uom, differences, code, what):
    uom = str(uom)
    if uom == '9110':
        return math.radians(dms_to_degrees(value))
    if uom == '9108':
        # "degree minute second hemisphere" holds no plain number; the rows
        # that carry it in proj.db give the value in arc-seconds, like the
        # other offsets of their method.
        differences.append((code, what, 'proj.db gives %r in unit 9108 (degrees minutes seconds hemisphere), '
                            'which PROJ reads as degrees; stored as %r arc-seconds, the unit of the '
                            'neighbouring rows' % (value, value)))
        return value * ARCSEC
    # proj.db rounds its angle factors to 15 digits; these are exact.
    exact = {'9101': 1.0, '9104': ARCSEC, '1031': ARCSEC / 1000, '9109': 1e-6, '9113': math.pi / 2e6}
    if uom in exact:
        return value * exact[uom]
    kind, factor = db.uom[uom]
    assert kind == 'angle', (code, uom)
    return value * factor


def scaled(db, value, uom, kind):
    if value is None:
        return 0.0
    k, factor = db.uom[str(uom)]
    assert k == kind, (uom, kind)
    exact = {'9202': 1e-6, '1028': 1e-9, '9201': 1.0, '9001': 1.0, '1025': 1e-3}
    return value * exact.get(str(uom), factor)


def variant_of(name):
    m = re.search(r'\((\d+)\)$', name)
    return int(m.group(1)) if m else 0


def area_of(db, table, code):
    row = db.one("SELECT extent_code FROM usage WHERE object_table_name=? AND object_auth_name='EPSG' "
                 "AND object_code=? ORDER BY code", table, str(code))
    return int(row[0]) if row else 0


def helmert(db, code, differences):
    row = db.one("SELECT name, method_code, source_crs_code, tx, ty, tz, translation_uom_code, rx, ry, rz, "
                 "rotation_uom_code, scale_difference, scale_difference_uom_code, px, py, pz, pivot_uom_code "
                 "FROM helmert_transformation_table WHERE auth_name='EPSG' AND code=?", str(code))
    if row is None:
        return None
    (name, method, source, tx, ty, tz, tuom, rx, ry, rz, ruom, ds, suom, px, py, pz, puom) = row
    t = [scaled(db, v, tuom, 'length') for v in (tx, ty, tz)]
    r = [angle_in_radians(db, v, ruom, differences, code, 'rotation') if v is not None else 0.0
         for v in (rx, ry, rz)]
    s = scaled(db, ds, suom, 'scale')
    p = [scaled(db, v, puom, 'length') for v in (px, py, pz)]
    return dict(name=name, method=str(method), params=t + r + [s] + p, source=source,
                area=area_of(db, 'helmert_transformation', code))


def other(db, code, differences):
    row = db.one("SELECT name, method_code, source_crs_code, param1_code, param1_value, param1_uom_code, "
                 "param2_code, param2_value, param2_uom_code, param3_code, param3_value, param3_uom_code "
                 "FROM other_transformation WHERE auth_name='EPSG' AND code=?", str(code))
    if row is None:
        return None
    name, method, source = row[:3]
    values = {}
    for i in range(3):
        pcode, value, uom = row[3 + 3 * i:6 + 3 * i]
        if pcode is None:
            continue
        pcode = str(pcode)
        if pcode == '8601':
            values['dlat'] = angle_in_radians(db, value, uom, differences, code, 'latitude offset')
        elif pcode == '8602':
            values['dlon'] = angle_in_radians(db, value, uom, differences, code, 'longitude offset')
        elif pcode == '8604':
            values['dh'] = scaled(db, value, uom, 'length')
        else:
            raise SystemExit('transformation %s: unknown parameter %s' % (code, pcode))
    params = [values.get('dlat', 0.0), values.get('dlon', 0.0), values.get('dh', 0.0)] + [0.0] * 7
    return dict(name=name, method=str(method), params=params, source=source,
                area=area_of(db, 'other_transformation', code))


def concatenated_steps(db, code):
    return [str(r[0]) for r in db.db.execute(
        "SELECT step_code FROM concatenated_operation_step WHERE operation_auth_name='EPSG' "
        "AND operation_code=? ORDER BY step_number", (str(code),))]


def geodetic_datum_of_crs(db, crs_code):
    row = db.one("SELECT datum_code FROM geodetic_crs WHERE auth_name='EPSG' AND code=?", str(crs_code))
    if row:
        return int(row[0])
    # A compound system (horizontal plus height): its horizontal part.
    row = db.one("SELECT horiz_crs_code FROM compound_crs WHERE auth_name='EPSG' AND code=?", str(crs_code))
    return geodetic_datum_of_crs(db, row[0]) if row else None


def ellipsoid_of_crs(db, crs_code):
    row = db.one("SELECT d.ellipsoid_code FROM geodetic_crs c JOIN geodetic_datum d ON d.auth_name=c.datum_auth_name "
                 "AND d.code=c.datum_code WHERE c.auth_name='EPSG' AND c.code=?", str(crs_code))
    return row[0]


def main():
    db = ProjDb(find_proj_db())
    differences = []

    units = read_csv('units.csv')
    meridians = read_csv('prime_meridians.csv')
    ellipsoids = read_csv('ellipsoids.csv')
    datums = read_csv('datums.csv')
    full = read_csv('transformations.csv')
    coded = read_csv('transformation_codes.csv')
    listed_gcs = read_csv('geographic_systems.csv')
    rule = read_csv('geographic_rule_datums.csv')

    # Codes the table leaves open.
    seen = set()
    for d in datums:
        if d['name'] in CHOSEN_DATUM_CODES:
            differences.append((CHOSEN_DATUM_CODES[d['name']], 'code', 'datum "%s", whose code the table leaves '
                                'open (it gives 6811, already "Voirol_1875_Paris"), takes %d, free and in its '
                                'place between 6811 and 6813' % (d['name'], CHOSEN_DATUM_CODES[d['name']])))
            d['code'] = str(CHOSEN_DATUM_CODES[d['name']])
        assert d['code'] not in seen, d
        seen.add(d['code'])

    # Values of the catalogue against proj.db, matched by code only (the
    # catalogue's names are WKT-style names, not EPSG's).
    for u in units:
        row = db.uom.get(u['code'])
        if row and row[1] is not None and not math.isclose(row[1], float(u['factor']), rel_tol=1e-12):
            differences.append((u['code'], 'unit', 'factor %s, proj.db %r' % (u['factor'], row[1])))
    for m in meridians:
        row = db.one("SELECT longitude, CAST(uom_code AS TEXT) FROM prime_meridian WHERE auth_name='EPSG' AND code=?",
                     m['code'])
        if row is None:
            continue
        if row[1] == '9110':
            deg = dms_to_degrees(row[0])
        elif row[1] == '9102':
            deg = row[0]
        else:
            deg = math.degrees(row[0] * db.uom[row[1]][1])
        if abs(deg - float(m['longitude_degrees'])) > 1e-9:
            differences.append((m['code'], 'prime meridian', 'longitude %s°, proj.db %.12g°'
                                % (m['longitude_degrees'], deg)))
    for e in ellipsoids:
        row = db.one("SELECT semi_major_axis, inv_flattening, semi_minor_axis, uom_code FROM ellipsoid "
                     "WHERE auth_name='EPSG' AND code=?", e['code'])
        if row is None:
            continue
        a, rf, b = [None if v is None else scaled(db, v, row[3], 'length') for v in row[:3]]
        rf = row[1]
        if rf is None:
            rf = 0.0 if b == a else a / (a - b)
        if abs(a - float(e['semi_major'])) > 1e-6 or abs(rf - float(e['inverse_flattening'])) > 1e-7:
            differences.append((e['code'], 'ellipsoid', 'a %s, 1/f %s; proj.db a %r, 1/f %.12g'
                                % (e['semi_major'], e['inverse_flattening'], a, rf)))
    for d in datums:
        row = db.one("SELECT ellipsoid_code FROM geodetic_datum WHERE auth_name='EPSG' AND code=?", d['code'])
        if row is not None and str(row[0]) != d['ellipsoid']:
            differences.append((d['code'], 'datum', 'ellipsoid %s, proj.db %s' % (d['ellipsoid'], row[0])))

    # Transformations.
    by_code = {int(r['code']): r for r in coded}
    datum_codes = {int(d['code']) for d in datums}
    transforms = {}
    for r in full:
        code = int(r['code'])
        p = [float(r['tx']), float(r['ty']), float(r['tz']), float(r['rx_arcsec']) * ARCSEC,
             float(r['ry_arcsec']) * ARCSEC, float(r['rz_arcsec']) * ARCSEC, float(r['ds_ppm']) * 1e-6, 0.0, 0.0, 0.0]
        transforms[code] = (int(r['method']), int(r['datum']), int(r['variant']), int(r['area']), p)
        assert by_code[code]['method'] == r['method'] and by_code[code]['datum'] == r['datum'], r
    for code, r in sorted(by_code.items()):
        if code in transforms:
            if code == 8568:
                steps = concatenated_steps(db, code)
                differences.append((code, 'transformation', 'a concatenated operation in proj.db (steps %s); '
                                    'the catalogue\'s own 9606 values are kept' % ', '.join(steps)))
            continue
        method = r['method']
        if code == 8517:
            steps = concatenated_steps(db, code)
            assert steps == ['1528', '1527'], steps
            parts = [helmert(db, int(s), differences) for s in steps]
            assert all(p['method'] == '9603' for p in parts), parts
            ells = {ellipsoid_of_crs(db, p['source']) for p in parts}
            assert len(ells) == 1, ells
            p = [parts[0]['params'][i] + parts[1]['params'][i] for i in range(3)] + [0.0] * 7
            name = db.one("SELECT name FROM concatenated_operation WHERE auth_name='EPSG' AND code='8517'")[0]
            area = area_of(db, 'concatenated_operation', code)
            differences.append((code, 'transformation', 'a concatenated operation in proj.db (1528 then 1527, '
                                'geocentric translations on ellipsoid %s); stored as one 9603 of (%g, %g, %g)'
                                % (ells.pop(), p[0], p[1], p[2])))
            transforms[code] = (9603, int(r['datum']), variant_of(name), area, p)
            continue
        src = helmert(db, code, differences) if method in ('9603', '9606', '9607', '9636') else other(db, code,
                                                                                                    differences)
        if src is None:
            raise SystemExit('transformation %d not in proj.db' % code)
        p = list(src['params'])
        if src['method'] != method:
            if code == 1825 and method == '9606' and src['method'] == '9607':
                p[3:6] = [-v for v in p[3:6]]
                differences.append((code, 'transformation', 'method 9607 in proj.db, filed under 9606 in the '
                                    'catalogue: stored with the rotations negated, the same transformation in '
                                    'the position-vector convention'))
            else:
                raise SystemExit('transformation %d: method %s, proj.db %s' % (code, method, src['method']))
        if method == '9603':
            p[3:] = [0.0] * 7
        elif method in ('9606', '9607'):
            p[7:] = [0.0] * 3
        if abs(p[6]) > 1e-3:
            deprecated = db.one("SELECT deprecated FROM helmert_transformation_table WHERE auth_name='EPSG' "
                                "AND code=?", str(code))[0]
            differences.append((code, 'transformation', '%sscale difference %r as a plain number, implausible '
                                'but kept as proj.db holds it (PROJ may refuse the row)'
                                % ('deprecated; ' if deprecated else '', p[6])))
        source_datum = geodetic_datum_of_crs(db, src['source'])
        if source_datum != int(r['datum']):
            differences.append((code, 'transformation', 'source datum %s, proj.db %s' % (r['datum'], source_datum)))
        transforms[code] = (int(method), int(r['datum']), variant_of(src['name']), src['area'], p)
    for code, t in transforms.items():
        assert t[1] in datum_codes, (code, t)

    # Geographic coordinate systems: the rule's rows, then the listed ones.
    datum_by_code = {int(d['code']): d for d in datums}
    gcs = []
    for rng in rule:
        for d in range(int(rng['first']), int(rng['last']) + 1):
            if d not in datum_by_code:
                continue
            code = d - 2000 if d < 7000 else d - 69000
            gcs.append((code, datum_by_code[d]['name'], d, 8901, 9102))
    for g in listed_gcs:
        code = g['code']
        if not code.isdigit():
            code = CHOSEN_GEOGRAPHIC_CODES[g['name']]
            differences.append((code, 'geographic system', '"%s" takes code %d by the table\'s own rule '
                                '(datum code − 2000)' % (g['name'], code)))
        datum = 0 if g['datum'] == 'none' else int(g['datum'])
        gcs.append((int(code), g['name'], datum, int(g['prime_meridian']), int(g['units'])))
    for name, code in (('Arc_1960', 4110), ('Belge_1972', 4113)):
        differences.append((code, 'geographic system', '"%s" keeps the catalogue\'s code %d (EPSG gives the '
                            'system of its datum another code)' % (name, code)))

    write_cpp(db, units, meridians, ellipsoids, datums, transforms, gcs)
    write_differences(db, differences)
    print('%d units, %d meridians, %d ellipsoids, %d datums, %d transformations, %d geographic systems, '
          '%d differences' % (len(units), len(meridians), len(ellipsoids), len(datums), len(transforms), len(gcs),
                              len(differences)))


def num(v):
    r = repr(float(v))
    return r if ('e' in r or '.' in r or 'inf' in r) else r + '.0'


def cstr(s):
    assert '"' not in s and '\\' not in s
    return '"%s"' % s


def provenance(db):
    return ('scripts/generate_crs_tables.py from crs/data/*.csv and proj.db of proj-data (PROJ %s, EPSG %s of %s), '
            'generated %s' % (db.meta['PROJ.VERSION'], db.meta['EPSG.VERSION'], db.meta['EPSG.DATE'],
                              datetime.date.today().isoformat()))


def write_cpp(db, units, meridians, ellipsoids, datums, transforms, gcs):
    out = []
    w = out.append
    w('// Generated by %s.' % provenance(db))
    w('// Do not edit: change the CSV files or the script and run it again.')
    w('#include "crs/crs_tables.h"')
    w('')
    w('namespace {')
    w('')
    w('constexpr CrsUnitRow kUnits[] = {')
    for u in units:
        w('    {%s, %s, %d, %s},' % (u['code'], cstr(u['name']), 1 if u['kind'] == 'linear' else 0, num(u['factor'])))
    w('};')
    w('')
    w('constexpr CrsPrimeMeridianRow kPrimeMeridians[] = {')
    for m in meridians:
        w('    {%s, %s, %s},' % (m['code'], cstr(m['name']), num(m['longitude_degrees'])))
    w('};')
    w('')
    w('constexpr CrsEllipsoidRow kEllipsoids[] = {')
    for e in ellipsoids:
        w('    {%s, %s, %s, %s},' % (e['code'], cstr(e['name']), num(e['semi_major']), num(e['inverse_flattening'])))
    w('};')
    w('')
    w('constexpr CrsDatumRow kDatums[] = {')
    for d in datums:
        t = 0 if d['transformation'] == 'none' else int(d['transformation'])
        w('    {%s, %s, %s, %d},' % (d['code'], cstr(d['name']), d['ellipsoid'], t))
    w('};')
    w('')
    w('constexpr CrsTransformRow kTransforms[] = {')
    for code in sorted(transforms):
        method, datum, variant, area, p = transforms[code]
        w('    {%d, %d, %d, %d, %d, {%s}},' % (code, method, datum, variant, area, ', '.join(num(v) for v in p)))
    w('};')
    w('')
    w('constexpr CrsGeographicRow kGeographicSystems[] = {')
    for g in gcs:
        w('    {%d, %s, %d, %d, %d},' % (g[0], cstr(g[1]), g[2], g[3], g[4]))
    w('};')
    w('')
    w('} // namespace')
    w('')
    for fn, arr, typ in (('CrsUnitTable', 'kUnits', 'CrsUnitRow'),
                         ('CrsPrimeMeridianTable', 'kPrimeMeridians', 'CrsPrimeMeridianRow'),
                         ('CrsEllipsoidTable', 'kEllipsoids', 'CrsEllipsoidRow'),
                         ('CrsDatumTable', 'kDatums', 'CrsDatumRow'),
                         ('CrsTransformTable', 'kTransforms', 'CrsTransformRow'),
                         ('CrsGeographicTable', 'kGeographicSystems', 'CrsGeographicRow')):
        w('std::span<const %s> %s()' % (typ, fn))
        w('{')
        w('    return %s;' % arr)
        w('}')
        w('')
    with open(OUT_CPP, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out).rstrip('\n') + '\n')


def write_differences(db, differences):
    lines = ['# Differences between the catalogue and proj.db', '',
             'Written by %s.' % provenance(db), '',
             'The catalogue keeps its own values; each row below is where they, or a choice the',
             'catalogue left open, differ from EPSG as proj.db holds it.', '',
             '| code | kind | difference |', '|---|---|---|']
    for code, kind, text in differences:
        lines.append('| %s | %s | %s |' % (code, kind, text))
    with open(OUT_DIFF, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
