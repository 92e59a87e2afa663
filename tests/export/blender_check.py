# Imports an export into Blender and checks it against the glTF file and the level it came from:
# one Blender mesh per glTF mesh, the materials and images all there, two UV maps on every mesh,
# and the bounding box of all vertices equal to that of the level's drawn faces (types 1 and 3):
# Blender turns glTF's Y up back to Z up, so a level's (x, y, z) comes back as (x, y, z) * scale.
#   blender -b --factory-startup --python-exit-code 1 --python blender_check.py -- FILE.glb LEVEL.bsp SCALE
import json
import struct
import sys

import bpy
import numpy

# Debian's Blender 3.4 glTF importer still uses numpy.bool, which the numpy beside it (1.24) dropped.
if 'bool' not in numpy.__dict__:
    numpy.bool = bool


def gltf_json(path):
    data = open(path, 'rb').read()
    if data[:4] == b'glTF':
        length = struct.unpack_from('<I', data, 12)[0]
        return json.loads(data[20:20 + length])
    return json.loads(data)


def level_bounds(path):
    data = open(path, 'rb').read()
    lumps = [struct.unpack_from('<ii', data, 8 + 8 * i) for i in range(17)]
    vertex_offset, vertex_length = lumps[10]
    index_offset, index_length = lumps[11]
    face_offset, face_length = lumps[13]
    low = [float('inf')] * 3
    high = [float('-inf')] * 3
    for f in range(face_length // 104):
        _, _, kind, first_vertex, _, first_index, index_count = struct.unpack_from('<7i', data, face_offset + f * 104)
        if kind not in (1, 3):
            continue
        for k in range(index_count - index_count % 3):
            index = struct.unpack_from('<i', data, index_offset + (first_index + k) * 4)[0]
            position = struct.unpack_from('<3f', data, vertex_offset + (first_vertex + index) * 44)
            for axis in range(3):
                low[axis] = min(low[axis], position[axis])
                high[axis] = max(high[axis], position[axis])
    return low, high


def main():
    args = sys.argv[sys.argv.index('--') + 1:]
    path, level, scale = args[0], args[1], float(args[2])
    document = gltf_json(path)
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=path)
    meshes = [o for o in bpy.context.scene.objects if o.type == 'MESH']
    faults = []
    expected = {'meshes': len(document.get('meshes', [])), 'materials': len(document.get('materials', [])),
                'images': len(document.get('images', []))}
    found = {'meshes': len(meshes), 'materials': len(bpy.data.materials),
             'images': len([i for i in bpy.data.images if i.source == 'FILE' or i.packed_file])}
    for key in expected:
        if expected[key] != found[key]:
            faults.append(f'{key}: {found[key]} in Blender, {expected[key]} in the file')
    for o in meshes:
        if len(o.data.uv_layers) != 2:
            faults.append(f'{o.name}: {len(o.data.uv_layers)} UV maps')
    # Blender takes a polygon's front from its winding: it should face the way the file's normals do.
    polygons = against = 0
    for o in meshes:
        mesh = o.data
        mesh.calc_normals_split()  # the file's normals, as custom split normals
        for polygon in mesh.polygons:
            mean = [0.0, 0.0, 0.0]
            for loop in polygon.loop_indices:
                for axis in range(3):
                    mean[axis] += mesh.loops[loop].normal[axis]
            polygons += 1
            against += sum(polygon.normal[axis] * mean[axis] for axis in range(3)) < 0
    if polygons and against > polygons // 100:
        faults.append(f'{against} of {polygons} polygons face against their normals')
    low = [float('inf')] * 3
    high = [float('-inf')] * 3
    for o in meshes:
        for v in o.data.vertices:
            world = o.matrix_world @ v.co
            for axis in range(3):
                low[axis] = min(low[axis], world[axis])
                high[axis] = max(high[axis], world[axis])
    level_low, level_high = level_bounds(level)
    if meshes:
        for axis in range(3):
            for got, want in ((low[axis], level_low[axis] * scale), (high[axis], level_high[axis] * scale)):
                if abs(got - want) > 1e-3 * max(1.0, abs(want)):
                    faults.append(f'bounds axis {axis}: {got} in Blender, {want} from the level')
    print('blender_check: ' + json.dumps({'found': found, 'polygons': polygons, 'against': against,
                                          'low': low, 'high': high}))
    for fault in faults:
        print('blender_check: FAULT ' + fault)
    if faults:
        sys.exit(1)


main()
