#!/usr/bin/env python3
"""Independent scoring of the centre-based clustering fixtures (standard library only).

Each model is described here as plain data. The script writes the PMML ClusteringModel of every model
(fixtures/*.xml), the row documents the test scores (distance_rows.txt) and, computed here without the
C++ code, every row's distance to every cluster, the best and second cluster, the scores, the
confidence and the qualities (distance_expected.txt). Run it from this folder after changing a model or
a row:
    python3 distance_check.py
"""
import bisect
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- the models ----------------------------------------------------------------------------------
# Fields in document order. A continuous field has points (orig, norm); a categorical one has values.
# compare: the ClusteringField's compareFunction ('' for a ClusteringField without one, None for no
# ClusteringField). outliers/low/high go into the field's MiningField.

MIXED = {
    'file': 'mixed_squared_2_0.xml', 'version': '2.0', 'application': 'Scoring fixtures',
    'measure': 'squaredEuclidean', 'modelCompare': None, 'dictionary': None,
    'fields': [
        {'name': 'X', 'points': [(0.0, 0.0), (50.0, 0.5), (100.0, 1.0)], 'compare': 'absDiff',
         'outliers': 'asExtremeValues', 'low': 10.0, 'high': 90.0},
        {'name': 'COLOR', 'values': ['red', 'green', 'blue'], 'compare': 'absDiff'},
        {'name': 'Y', 'points': [(-5.0, 0.0), (5.0, 1.0)], 'compare': 'delta'},
        {'name': 'SIZE', 'values': ['S', 'M', 'L', 'XL'], 'compare': 'equal'},
        {'name': 'FLAG', 'values': ['N', 'Y'], 'compare': None},
    ],
    'clusters': [
        [0.25, 1.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0],
        [0.71, 0.0, 0.5, 0.5, 0.0, 1.0, 0.0, 0.0, 0.3, 0.0, 1.0],
        [0.5, 0.3, 0.3, 0.4, 0.5, 0.0, 0.0, 1.0, 0.0, 0.6, 0.4],
        [0.9, 0.0, 0.0, 1.0, 1.0, 0.25, 0.25, 0.25, 0.25, 0.5, 0.5],
        [0.1, 0.6, 0.2, 0.2, 0.75, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0],
    ],
    'rows': [
        {'X': '25', 'COLOR': 'red', 'Y': '5', 'SIZE': 'M', 'FLAG': 'N'},
        {'X': '71', 'COLOR': 'green', 'Y': '-5', 'SIZE': 'S', 'FLAG': 'Y'},
        {'X': '95', 'COLOR': 'blue', 'Y': '0', 'SIZE': 'L', 'FLAG': 'Y'},
        {'X': '3', 'COLOR': 'pink', 'Y': '2.5', 'SIZE': 'XL', 'FLAG': 'N'},
        {'X': '-20', 'SIZE': 'XXL'},
        {'X': '50', 'COLOR': 'green', 'Y': '1.25', 'FLAG': 'maybe'},
        {},
    ],
}

EUCLIDEAN = {
    'file': 'mixed_euclidean_1_1.xml', 'version': '1.1', 'application': 'Zel Delvora Scoring',
    'measure': 'euclidean', 'modelCompare': 'delta', 'dictionary': None,
    'fields': [
        {'name': 'COLOR', 'values': ['red', 'green', 'blue'], 'compare': ''},
        {'name': 'X', 'points': [(0.0, 0.0), (10.0, 1.0)], 'compare': 'absDiff', 'outliers': 'asIs'},
        {'name': 'FLAG', 'values': ['N', 'Y'], 'compare': 'absDiff'},
        {'name': 'W', 'points': [(0.0, 0.2), (4.0, 0.6), (8.0, 1.0)], 'compare': None},
    ],
    'clusters': [
        [0.3, 0.5, 1.0, 0.0, 0.0, 1.0, 0.0],
        [0.8, 0.2, 0.0, 1.0, 0.0, 0.0, 1.0],
        [0.55, 0.9, 0.0, 0.0, 1.0, 0.5, 0.5],
    ],
    'rows': [
        {'COLOR': 'red', 'X': '3', 'FLAG': 'N', 'W': '1'},
        {'COLOR': 'green', 'X': '8', 'FLAG': 'Y', 'W': '6'},
        {'COLOR': 'blue', 'X': '5.5', 'FLAG': 'Y', 'W': '2'},
        {'COLOR': 'grey', 'FLAG': 'N', 'W': '7'},
        {'X': '2'},
    ],
}

COMPAT = {
    'file': 'compat_squared_2_0.xml', 'version': '2.0', 'application': 'Zel Delvora',
    'measure': 'squaredEuclidean', 'modelCompare': 'absDiff',
    'dictionary': [('FLAG', ['N', 'Y']), ('Z', None), ('KIND', ['a', 'b', 'c'])],
    'fields': [
        {'name': 'FLAG', 'values': ['N', 'Y'], 'compare': 'absDiff'},
        {'name': 'Z', 'points': [(0.0, 0.0), (1.0, 1.0)], 'compare': 'absDiff'},
        {'name': 'KIND', 'values': ['a', 'b', 'c'], 'compare': 'absDiff'},
    ],
    'clusters': [
        [0.0, 0.2, 1.0, 0.0, 0.0],
        [1.0, 0.8, 0.0, 0.0, 1.0],
        [0.5, 0.5, 0.0, 1.0, 0.0],
        [1.0, 0.1, 0.5, 0.5, 0.0],
    ],
    'rows': [
        {'FLAG': 'N', 'Z': '0.25', 'KIND': 'a'},
        {'FLAG': 'Y', 'Z': '0.75', 'KIND': 'c'},
        {'FLAG': 'x', 'Z': '0.5', 'KIND': 'b'},
        {'Z': '0.9'},
    ],
}

MODELS = [MIXED, EUCLIDEAN, COMPAT]

# ---- the PMML documents ----------------------------------------------------------------------------

def num(v):
    return repr(float(v))


def pmml(m):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<PMML version="%s">' % m['version']]
    out.append('<Header><Application name="%s" version="1"/></Header>' % m['application'])
    if m['dictionary'] is not None:
        out.append('<DataDictionary>')
        for name, values in m['dictionary']:
            if values is None:
                out.append('<DataField name="%s" optype="continuous"/>' % name)
            else:
                out.append('<DataField name="%s" optype="categorical">%s</DataField>'
                           % (name, ''.join('<Value value="%s"/>' % v for v in values)))
        out.append('</DataDictionary>')
    out.append('<ClusteringModel modelName="%s" modelClass="centerBased" numberOfClusters="%d">'
               % (m['file'], len(m['clusters'])))
    out.append('<MiningSchema>')
    for f in m['fields']:
        attrs = ''
        if 'outliers' in f:
            attrs += ' outliers="%s"' % f['outliers']
        if 'low' in f:
            attrs += ' lowValue="%s"' % num(f['low'])
        if 'high' in f:
            attrs += ' highValue="%s"' % num(f['high'])
        out.append('<MiningField name="%s"%s/>' % (f['name'], attrs))
    out.append('</MiningSchema>')
    compare = ' compareFunction="%s"' % m['modelCompare'] if m['modelCompare'] else ''
    out.append('<ComparisonMeasure kind="distance"%s><%s/></ComparisonMeasure>' % (compare, m['measure']))
    out.append('<CenterFields>')
    for f in m['fields']:
        if 'points' in f:
            norm = '<NormContinuous field="%s">%s</NormContinuous>' % (
                f['name'], ''.join('<LinearNorm orig="%s" norm="%s"/>' % (num(o), num(n)) for o, n in f['points']))
            out.append('<DerivedField>%s</DerivedField>' % norm if m['version'] == '2.0' else norm)
        else:
            # A two-value field of this system's own 2.0 models is named by one element only.
            for v in f['values'][:1] if single_neuron(m, f) else f['values']:
                norm = '<NormDiscrete field="%s" value="%s"/>' % (f['name'], v)
                out.append('<DerivedField>%s</DerivedField>' % norm if m['version'] == '2.0' else norm)
    out.append('</CenterFields>')
    for f in m['fields']:
        if f['compare'] is None:
            continue
        compare = ' compareFunction="%s"' % f['compare'] if f['compare'] else ''
        out.append('<ClusteringField field="%s"%s/>' % (f['name'], compare))
    for i, centre in enumerate(m['clusters']):
        out.append('<Cluster name="cluster %d"><Array n="%d" type="real">%s</Array></Cluster>'
                   % (i + 1, len(centre), ' '.join(num(c) for c in centre)))
    out.append('</ClusteringModel></PMML>')
    return '\n'.join(out) + '\n'


def row_document(row):
    return '<row>' + ''.join('<column name="%s">%s</column>' % (k, v) for k, v in row.items()) + '</row>'

# ---- the independent scoring ---------------------------------------------------------------------

def compatible(m):
    return m['application'].startswith('Zel')


def inputs_in_order(m):
    """The inputs as the model reads them: in document order for 2.0, continuous first for 1.1."""
    if m['version'] == '1.1':
        return [f for f in m['fields'] if 'points' in f] + [f for f in m['fields'] if 'points' not in f]
    return list(m['fields'])


def single_neuron(m, f):
    """A two-value field of this system's own 2.0 models is carried by one neuron."""
    return m['version'] == '2.0' and compatible(m) and 'values' in f and len(f['values']) == 2


def interpolate(points, x):
    origs = [o for o, _ in points]
    norms = [n for _, n in points]
    i = bisect.bisect_left(origs, x)
    if i == len(origs):
        return norms[-1], 1
    if i == 0:
        return norms[0], (0 if x == origs[0] else -1)
    return norms[i - 1] + (norms[i] - norms[i - 1]) / (origs[i] - origs[i - 1]) * (x - origs[i - 1]), 0


def missing_continuous(f):
    norms = [n for _, n in f['points']]
    return (norms[-1] - norms[0]) * 0.5


def activations_of(m, f, row):
    value = row.get(f['name'])
    if 'points' in f:
        if value is None:
            return [missing_continuous(f)]
        a, side = interpolate(f['points'], float(value))
        if side == 0:
            return [a]
        bound = f.get('high') if side > 0 else f.get('low')
        has_bound = f.get('high') is not None or f.get('low') is not None
        if not has_bound:
            return [missing_continuous(f)]
        if bound is not None:
            return [interpolate(f['points'], bound)[0]]
        return [a]
    values = f['values']
    if single_neuron(m, f):
        return [float(values.index(value)) if value in values else 0.5]
    if value is None or value not in values:
        return [0.5] if len(values) == 1 else [0.0] * len(values)
    return [1.0 if v == value else 0.0 for v in values]


def compare_code(m, f):
    if f['compare'] is None:
        return 'absDiff'
    if f['compare'] == '':
        return m['modelCompare'] or 'absDiff'
    return f['compare']


def normaliser(m):
    total = 0.0
    for f in inputs_in_order(m):
        if 'points' in f:
            total += 1.0
        elif len(f['values']) > 2:
            total += 2.0
        elif len(f['values']) == 2:
            total += 1.0 if compatible(m) else 2.0
        else:
            total += 1.0
    return math.sqrt(total)


def score(m, row):
    activations, codes = [], []
    for f in inputs_in_order(m):
        a = activations_of(m, f, row)
        activations += a
        codes += [compare_code(m, f)] * len(a)
    distances = []
    for centre in m['clusters']:
        assert len(centre) == len(activations), m['file']
        total = 0.0
        for k in reversed(range(len(centre))):
            a, c = activations[k], centre[k]
            x = {'absDiff': a - c, 'delta': 0.0 if a == c else 1.0, 'equal': 1.0 if a == c else 0.0}[codes[k]]
            total = total + x * x
        distances.append(total if m['measure'] == 'squaredEuclidean' else math.sqrt(total))
    order = sorted(range(len(distances)), key=lambda i: (distances[i], i))
    best = order[0]
    farther = [i for i in order if distances[i] > distances[best]]
    second = farther[0] if farther else order[1]
    plain = (lambda d: math.sqrt(d)) if m['measure'] == 'squaredEuclidean' else (lambda d: d)
    n = normaliser(m)
    e1, e2 = plain(distances[best]), plain(distances[second])
    return distances, {
        '=id1': best + 1, '=id2': second + 1, '=score1': distances[best], '=score2': distances[second],
        '=q1': 1.0 - e1 / n, '=q2': 1.0 - e2 / n, '=conf': (e2 - e1) / n, '=normalizer': n,
    }


def main():
    rows, expected = [], []
    for m in MODELS:
        with open(os.path.join(HERE, 'fixtures', m['file']), 'w') as out:
            out.write(pmml(m))
        for r, row in enumerate(m['rows']):
            rows.append('%s %d %s' % (m['file'], r, row_document(row)))
            distances, result = score(m, row)
            for i, d in enumerate(distances):
                expected.append('%s %d d%d %s' % (m['file'], r, i + 1, repr(d)))
            for key, value in result.items():
                expected.append('%s %d %s %s' % (m['file'], r, key, repr(value)))
    with open(os.path.join(HERE, 'distance_rows.txt'), 'w') as out:
        out.write('\n'.join(rows) + '\n')
    with open(os.path.join(HERE, 'distance_expected.txt'), 'w') as out:
        out.write('\n'.join(expected) + '\n')


if __name__ == '__main__':
    main()
