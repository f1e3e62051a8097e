<?php
// Lists what the engine itself knows, as the editor offers it: every function, class,
// interface, trait, enum and constant of the loaded extensions, with the signatures of
// the functions and of the classes' public methods. Printed as one JSON text.
function zelto_default_text(ReflectionParameter $p): string
{
    try {
        if (!$p->isDefaultValueAvailable()) {
            return '…';
        }
        if ($p->isDefaultValueConstant()) {
            return (string) $p->getDefaultValueConstantName();
        }
        $value = $p->getDefaultValue();
        if (is_array($value)) {
            return $value === [] ? '[]' : '[…]';
        }
        if ($value === null) {
            return 'null';
        }
        return var_export($value, true);
    } catch (Throwable $e) {
        return '…';
    }
}

function zelto_signature(ReflectionFunctionAbstract $f): string
{
    $parameters = [];
    foreach ($f->getParameters() as $p) {
        $text = $p->hasType() ? $p->getType() . ' ' : '';
        $text .= ($p->isPassedByReference() ? '&' : '') . ($p->isVariadic() ? '...' : '') . '$' . $p->getName();
        if ($p->isOptional() && !$p->isVariadic()) {
            $text .= ' = ' . zelto_default_text($p);
        }
        $parameters[] = $text;
    }
    $text = '(' . implode(', ', $parameters) . ')';
    if ($f->hasReturnType()) {
        $text .= ': ' . $f->getReturnType();
    } elseif ($f->hasTentativeReturnType()) {
        $text .= ': ' . $f->getTentativeReturnType();
    }
    return $text;
}

$functions = [];
foreach (get_defined_functions()['internal'] as $name) {
    $f = new ReflectionFunction($name);
    $functions[] = [$f->getName(), zelto_signature($f), (string) $f->getExtensionName()];
}

$classes = [];
foreach (array_merge(get_declared_classes(), get_declared_interfaces(), get_declared_traits()) as $name) {
    $c = new ReflectionClass($name);
    if (!$c->isInternal()) {
        continue;
    }
    $kind = $c->isInterface() ? 'interface' : ($c->isTrait() ? 'trait' : ($c->isEnum() ? 'enum' : 'class'));
    $members = [];
    foreach ($c->getMethods(ReflectionMethod::IS_PUBLIC) as $m) {
        $members[] = [$m->isStatic() ? 's' : 'm', $m->getName(), zelto_signature($m)];
    }
    foreach ($c->getReflectionConstants(ReflectionClassConstant::IS_PUBLIC) as $k) {
        $members[] = ['k', $k->getName(), ''];
    }
    foreach ($c->getProperties(ReflectionProperty::IS_PUBLIC) as $p) {
        $members[] = [$p->isStatic() ? 'S' : 'p', $p->getName(), $p->hasType() ? (string) $p->getType() : ''];
    }
    $classes[] = [$c->getName(), $kind, (string) $c->getExtensionName(), $members];
}

$constants = [];
foreach (get_defined_constants(true) as $extension => $group) {
    if ($extension === 'user') {
        continue;
    }
    foreach ($group as $name => $value) {
        $constants[] = [$name, $extension];
    }
}

echo json_encode(['functions' => $functions, 'classes' => $classes, 'constants' => $constants],
    JSON_INVALID_UTF8_SUBSTITUTE | JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);
