// The map page's script. The program calls MessageReceived(text) with two numbers joined by
// a comma:
//   "-1,-1"     no position: the marker and the track are cleared;
//   "0,1"       one zoom step in;  "0,-1"  one zoom step out;
//   "lat,lon"   a position in decimal degrees (negative south and west): the marker moves
//               there, the track grows by it and the map centres on it.
// A whole route (a trip) comes through three more calls, with plain numbers only:
//   SetRoute([[lat, lon, speedKmh], ...])  the route, drawn as a line coloured by speed from
//                                          green (slow) to red (fast) with a legend; [] removes it
//   MarkRouteEvents([fix, ...])            the fixes of the route where events were recorded
//   ShowRouteFix(fix)                      the car at that fix of the route
// A click on the route (or on an event mark) tells the program the index of the nearest fix.
// The map follows the car; dragging it stops that until the "follow" button is pressed.
//
// The routes of many trips at once (the library's map), the second way the map shows routes:
//   SetRoutes([[id, [lat, lon, lat, lon, ...]], [id, [...], [index, ...]], ...],
//             [[id, index], ...], fit)
//       the trips by the program's ids (whole numbers from 0), each with its points; when the
//       program left points out, a third list gives the program's index of each point sent.
//       They are drawn as thin lines of one colour (the trip under the pointer highlighted),
//       each simplified to the zoom (Douglas-Peucker, one pixel); the marks are event
//       recordings (trip id, the program's point index); fit true moves the map onto them all.
//   ClearRoutes()  the trips go.
// The latest of SetRoutes and SetRoute with points decides which is shown: the many trips
// hide the single trip's route, legend, car, track and "follow" button, which keep their
// data and come back with a new route or ClearRoutes. A click on one of the trips (or one of
// their marks) tells the program the trip's id and the program's index of its nearest point.
//
// The page reaches the program through the web channel object `viewer`: ready() once this
// script takes calls, postMessage(text) for a text the program shows to the user,
// routeClicked(fix) for a click on the route, tripRouteClicked(id, index) for a click on one
// of many trips, followChanged(following) when following the car stops or starts again.
//
// The map tiles come from OpenStreetMap. While none can be had (no network), a grid with
// the degrees of its lines stands for the map, a notice says so, and the coordinates are
// always written below the map.
(function () {
    "use strict";

    var texts = window.MAP_TEXTS || {};
    var DEFAULT_CENTRE = [37.4397, 127.1736];
    var DEFAULT_ZOOM = 15;
    var OFFLINE_AFTER_MS = 4000;

    var map = null;
    var marker = null;
    var track = null;
    var viewer = null;
    var position = null;
    var trackPoints = [];
    var tilesLoaded = 0;
    var offline = false;
    var zoomSteps = 0;  // net zoom steps asked for while there is no map

    var SPEED_COLOURS = 10;     // colour steps from green to red
    var HIT_WIDTH_PX = 16;      // width of the route's clickable band
    var routePoints = [];       // [[lat, lon, speed], ...] as the program gave them
    var routeEvents = [];       // fix indices
    var routeFix = -1;          // the fix the car was last shown at, -1 none
    var routeLayer = null;      // the coloured segments, the event marks and the hit line
    var routeSegments = 0;
    var routeTop = 10;          // the speed of the legend's red end
    var legend = null;
    var following = true;
    var followButton = null;

    var ROUTES_COLOUR = "#4a90e2";      // the many trips' lines
    var ROUTES_HOVER_COLOUR = "#ffb020"; // the trip under the pointer
    var ROUTES_WEIGHT_PX = 3;
    var ROUTES_HOVER_WEIGHT_PX = 5;
    var ROUTES_TOLERANCE_PX = 6;         // a click this far beside a line still takes it
    var ROUTES_SMOOTH_PX = 1;            // the lines' simplification at each zoom, in pixels
    var routesShown = false;    // the many trips are shown instead of the single trip's route
    // [{id, latLngs: [[lat, lon], ...], indices: [...] or null, keep: Float64Array, line}]
    var routesTrips = [];
    var routesEvents = [];      // [{trip, at}]: a trip of routesTrips, its point's place in latLngs
    var routesLayer = null;     // their lines and marks
    var routesRenderer = null;  // one canvas for all of them
    var routesLines = 0;
    var routesHovered = -1;     // the id of the trip under the pointer, -1 none
    var routesZoom = -1;        // the zoom the lines are simplified for
    var routesDrawMs = 0;       // the time the latest drawing took, for checks
    var routesCallMs = 0;       // the time the latest SetRoutes took, for checks
    var routesSimplifyMs = 0;   // the time the latest simplification to a zoom took

    function byId(id) {
        return document.getElementById(id);
    }

    function setText(id, text) {
        var element = byId(id);
        if (element) {
            element.textContent = text;
        }
    }

    function formatDegrees(value) {
        return value.toFixed(6);
    }

    function showCoordinates() {
        if (position) {
            setText("coords", formatDegrees(position[0]) + ", " + formatDegrees(position[1]));
        } else {
            setText("coords", texts.noPosition || "");
        }
    }

    function setOffline(value) {
        offline = value;
        document.body.classList.toggle("offline", value);
        setText("notice", value ? texts.offline || "" : "");
    }

    // Grid tiles under the map tiles: lines at the tile edges, the degrees of the top-left
    // corner written in.
    function createGridLayer() {
        var Grid = L.GridLayer.extend({
            createTile: function (coords) {
                var tile = document.createElement("canvas");
                var size = this.getTileSize();
                tile.width = size.x;
                tile.height = size.y;
                tile.className = "grid-tile";
                var context = tile.getContext("2d");
                context.fillStyle = "#1b1f23";
                context.fillRect(0, 0, size.x, size.y);
                context.strokeStyle = "#3a424b";
                context.lineWidth = 1;
                context.strokeRect(0.5, 0.5, size.x - 1, size.y - 1);
                context.strokeStyle = "#2a3037";
                context.beginPath();
                context.moveTo(size.x / 2 + 0.5, 0);
                context.lineTo(size.x / 2 + 0.5, size.y);
                context.moveTo(0, size.y / 2 + 0.5);
                context.lineTo(size.x, size.y / 2 + 0.5);
                context.stroke();
                var corner = map.unproject(coords.scaleBy(size), coords.z);
                context.fillStyle = "#7d8790";
                context.font = "9px Tahoma, 'DejaVu Sans', sans-serif";
                context.fillText(corner.lat.toFixed(4) + "\u00b0", 4, 12);
                context.fillText(corner.lng.toFixed(4) + "\u00b0", 4, 23);
                return tile;
            }
        });
        return new Grid({ zIndex: 0 });
    }

    function initMap() {
        if (typeof L === "undefined") {
            setOffline(true);  // no map script: the grid background stays
            return;
        }
        map = L.map("map", {
            zoomControl: false,
            attributionControl: false
        }).setView(DEFAULT_CENTRE, DEFAULT_ZOOM);
        L.control.zoom({
            zoomInTitle: texts.zoomIn || "+",
            zoomOutTitle: texts.zoomOut || "-"
        }).addTo(map);
        L.control.attribution({ prefix: false }).addTo(map);
        createGridLayer().addTo(map);

        var tiles = L.tileLayer("https://tile.openstreetmap.org/{z}/{x}/{y}.png", {
            maxZoom: 19,
            zIndex: 1,
            attribution: texts.attribution || "&copy; OpenStreetMap contributors"
        });
        tiles.on("tileload", function () {
            tilesLoaded += 1;
            setOffline(false);
        });
        tiles.on("tileerror", function () {
            if (tilesLoaded === 0) {
                setOffline(true);
            }
        });
        tiles.addTo(map);
        window.setTimeout(function () {
            if (tilesLoaded === 0) {
                setOffline(true);
            }
        }, OFFLINE_AFTER_MS);

        track = L.polyline([], { color: "#ff007f", weight: 3, opacity: 0.9 }).addTo(map);
        followButton = createFollowButton().addTo(map);
        map.on("zoomend", simplifyRoutes);
        // Only the user drags the map: it stops following the car (not on the many trips).
        map.on("dragstart", function () {
            if (!routesShown) {
                setFollowing(false);
            }
        });
        routesRenderer = L.canvas({ tolerance: ROUTES_TOLERANCE_PX, padding: 0.2 });
        drawRoute();
        drawRoutes();
        if (zoomSteps !== 0) {
            map.setZoom(map.getZoom() + zoomSteps);
            zoomSteps = 0;
        }
        if (position) {
            placePosition();
        }
    }

    function placePosition() {
        if (!map) {
            return;
        }
        if (routesShown) {
            // The car waits off the map while the many trips are shown.
            if (marker) {
                marker.remove();
                marker = null;
            }
            track.setLatLngs([]);
            return;
        }
        if (!marker) {
            marker = L.marker(position, { keyboard: false, interactive: false }).addTo(map);
        } else {
            marker.setLatLng(position);
        }
        track.setLatLngs(trackPoints);
        if (following) {
            map.setView(position, map.getZoom(), { animate: false });
        }
    }

    // ---- The route of a trip ----------------------------------------------------------

    function tellProgram(method, value) {
        if (viewer && typeof viewer[method] === "function") {
            viewer[method](value);
        }
    }

    // Colour step 0 (green) .. SPEED_COLOURS - 1 (red) of a speed.
    function speedStep(speed) {
        var share = Math.max(0, Math.min(1, speed / routeTop));
        return Math.min(SPEED_COLOURS - 1, Math.floor(share * SPEED_COLOURS));
    }

    function stepColour(step) {
        var hue = 120 - 120 * (step + 0.5) / SPEED_COLOURS;
        return "hsl(" + hue.toFixed(0) + ", 90%, 45%)";
    }

    function nearestFix(layerPoint) {
        var best = -1;
        var bestDistance = Infinity;
        for (var i = 0; i < routePoints.length; i += 1) {
            var point = map.latLngToLayerPoint([routePoints[i][0], routePoints[i][1]]);
            var distance = point.distanceTo(layerPoint);
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    function onRouteClick(event) {
        L.DomEvent.stopPropagation(event);
        var fix = nearestFix(event.layerPoint);
        if (fix >= 0) {
            tellProgram("routeClicked", fix);
        }
    }

    function createLegend() {
        var control = L.control({ position: "bottomleft" });
        control.onAdd = function () {
            var box = L.DomUtil.create("div", "route-legend");
            L.DomEvent.disableClickPropagation(box);
            return box;
        };
        return control;
    }

    function showLegend() {
        if (!legend) {
            legend = createLegend().addTo(map);
        }
        var box = legend.getContainer();
        var stops = [];
        for (var step = 0; step < SPEED_COLOURS; step += 1) {
            stops.push(stepColour(step));
        }
        box.innerHTML = "";
        var bar = L.DomUtil.create("span", "route-legend-bar", box);
        bar.style.background = "linear-gradient(to right, " + stops.join(", ") + ")";
        var low = L.DomUtil.create("span", "route-legend-low", box);
        low.textContent = "0";
        var high = L.DomUtil.create("span", "route-legend-high", box);
        high.textContent = routeTop + " " + (texts.speedUnit || "km/h");
    }

    function drawRoute() {
        if (!map) {
            return;  // drawn once the map exists
        }
        if (routeLayer) {
            routeLayer.remove();
            routeLayer = null;
        }
        routeSegments = 0;
        if (routePoints.length === 0 || routesShown) {
            if (legend) {
                legend.remove();
                legend = null;
            }
            return;
        }
        routeLayer = L.layerGroup().addTo(map);
        // Consecutive segments of one colour step make one line.
        var run = [routePoints[0]];
        var runStep = -1;
        var flush = function () {
            if (run.length > 1) {
                L.polyline(run.map(function (p) { return [p[0], p[1]]; }), {
                    color: stepColour(runStep),
                    weight: 4,
                    opacity: 0.95,
                    interactive: false
                }).addTo(routeLayer);
                routeSegments += 1;
            }
        };
        for (var i = 1; i < routePoints.length; i += 1) {
            var step = speedStep((routePoints[i - 1][2] + routePoints[i][2]) / 2);
            if (step !== runStep && run.length > 1) {
                flush();
                run = [routePoints[i - 1]];
            }
            runStep = step;
            run.push(routePoints[i]);
        }
        flush();
        var latLngs = routePoints.map(function (p) { return [p[0], p[1]]; });
        // An invisible wide band over the route takes the clicks.
        L.polyline(latLngs.length > 1 ? latLngs : [latLngs[0], latLngs[0]], {
            color: "#000",
            weight: HIT_WIDTH_PX,
            opacity: 0,
            className: "route-hit"
        }).on("click", onRouteClick).addTo(routeLayer);
        routeEvents.forEach(function (fix) {
            if (fix < routePoints.length) {
                L.circleMarker([routePoints[fix][0], routePoints[fix][1]], {
                    radius: 5,
                    color: "#ff2020",
                    weight: 2,
                    fillColor: "#ffffff",
                    fillOpacity: 1,
                    className: "route-event"
                }).on("click", function (event) {
                    L.DomEvent.stopPropagation(event);
                    tellProgram("routeClicked", fix);
                }).addTo(routeLayer);
            }
        });
        showLegend();
    }

    function isNumberArray(value, width) {
        if (!Array.isArray(value)) {
            return false;
        }
        return value.every(function (item) {
            if (width === 0) {
                return typeof item === "number" && isFinite(item);
            }
            return Array.isArray(item) && item.length === width && item.every(function (n) {
                return typeof n === "number" && isFinite(n);
            });
        });
    }

    window.SetRoute = function (points) {
        if (!isNumberArray(points, 3)) {
            return;
        }
        routePoints = points.filter(function (p) {
            return Math.abs(p[0]) <= 90 && Math.abs(p[1]) <= 180 && p[2] >= 0;
        });
        routeEvents = [];
        routeFix = -1;
        var top = 0;
        routePoints.forEach(function (p) { top = Math.max(top, p[2]); });
        routeTop = Math.max(10, Math.ceil(top / 10) * 10);
        if (routePoints.length > 0) {
            showRoutes(false);
        }
        drawRoute();
        if (map && routePoints.length > 0 && !position) {
            map.fitBounds(routePoints.map(function (p) { return [p[0], p[1]]; }),
                          { animate: false, maxZoom: DEFAULT_ZOOM });
        }
    };

    window.MarkRouteEvents = function (fixes) {
        if (!isNumberArray(fixes, 0) || !fixes.every(function (fix) {
            return fix >= 0 && Math.floor(fix) === fix;
        })) {
            return;
        }
        routeEvents = fixes.filter(function (fix) {
            return fix < routePoints.length;
        });
        drawRoute();
    };

    window.ShowRouteFix = function (fix) {
        if (typeof fix !== "number" || Math.floor(fix) !== fix || fix < 0 ||
            fix >= routePoints.length) {
            return;
        }
        routeFix = fix;
        position = [routePoints[fix][0], routePoints[fix][1]];
        showCoordinates();
        placePosition();
    };

    // ---- The routes of many trips ------------------------------------------------------

    function isIndex(value) {
        return typeof value === "number" && isFinite(value) && value >= 0 &&
            value <= 2147483647 && Math.floor(value) === value;
    }

    // The trips of SetRoutes as the page keeps them, or null when anything is not as the
    // program sends it.
    function readTrips(trips) {
        if (!Array.isArray(trips)) {
            return null;
        }
        var seen = {};
        var read = [];
        for (var t = 0; t < trips.length; t += 1) {
            var trip = trips[t];
            if (!Array.isArray(trip) || (trip.length !== 2 && trip.length !== 3) ||
                !isIndex(trip[0]) || seen[trip[0]] || !isNumberArray(trip[1], 0) ||
                trip[1].length === 0 || trip[1].length % 2 !== 0) {
                return null;
            }
            seen[trip[0]] = true;
            var coordinates = trip[1];
            var latLngs = [];
            for (var i = 0; i < coordinates.length; i += 2) {
                if (Math.abs(coordinates[i]) > 90 || Math.abs(coordinates[i + 1]) > 180) {
                    return null;
                }
                latLngs.push([coordinates[i], coordinates[i + 1]]);
            }
            var indices = null;
            if (trip.length === 3) {
                indices = trip[2];
                if (!isNumberArray(indices, 0) || indices.length !== latLngs.length) {
                    return null;
                }
                for (var k = 0; k < indices.length; k += 1) {
                    if (!isIndex(indices[k]) || (k > 0 && indices[k] <= indices[k - 1])) {
                        return null;
                    }
                }
            }
            read.push({ id: trip[0], latLngs: latLngs, indices: indices });
        }
        return read;
    }

    // The place in trip.latLngs of the program's point `index`, -1 when it was not sent.
    function placeOfIndex(trip, index) {
        if (!trip.indices) {
            return index < trip.latLngs.length ? index : -1;
        }
        var low = 0;
        var high = trip.indices.length - 1;
        while (low <= high) {
            var middle = (low + high) >> 1;
            if (trip.indices[middle] === index) {
                return middle;
            }
            if (trip.indices[middle] < index) {
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        return -1;
    }

    function indexOfPlace(trip, place) {
        return trip.indices ? trip.indices[place] : place;
    }

    function tellTripPoint(trip, place) {
        if (viewer && typeof viewer.tripRouteClicked === "function") {
            viewer.tripRouteClicked(trip.id, indexOfPlace(trip, place));
        }
    }

    // The place of the trip's point nearest a point of the map's layer, among all its points
    // (the line drawn is simplified, the points are not).
    function nearestPlace(trip, layerPoint) {
        var best = 0;
        var bestDistance = Infinity;
        for (var i = 0; i < trip.latLngs.length; i += 1) {
            var distance = map.latLngToLayerPoint(trip.latLngs[i]).distanceTo(layerPoint);
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    // How far (in pixels of zoom 0, the world 256 wide) each point of a trip stands out of
    // the line: Douglas-Peucker's distance at which it splits its part of the line, never more
    // than the part's own, the ends infinite. The line at a zoom keeps the points that stand
    // out more than a pixel there: Douglas-Peucker's line for that tolerance, without working
    // the whole trip again at each zoom.
    function keepDistances(latLngs) {
        var count = latLngs.length;
        var xs = new Float64Array(count);
        var ys = new Float64Array(count);
        var limit = 85.0511287798;
        for (var i = 0; i < count; i += 1) {
            var sine = Math.sin(Math.max(-limit, Math.min(limit, latLngs[i][0])) * Math.PI / 180);
            xs[i] = (latLngs[i][1] / 360 + 0.5) * 256;
            ys[i] = (0.5 - Math.log((1 + sine) / (1 - sine)) / (4 * Math.PI)) * 256;
        }
        var keep = new Float64Array(count);
        keep[0] = Infinity;
        keep[count - 1] = Infinity;
        var parts = [[0, count - 1, Infinity]];
        while (parts.length > 0) {
            var part = parts.pop();
            var first = part[0];
            var last = part[1];
            if (last - first < 2) {
                continue;
            }
            var dx = xs[last] - xs[first];
            var dy = ys[last] - ys[first];
            var lengthSq = dx * dx + dy * dy;
            var best = first + 1;
            var bestSq = -1;
            for (var k = first + 1; k < last; k += 1) {
                var px = xs[k] - xs[first];
                var py = ys[k] - ys[first];
                var share = lengthSq > 0 ? Math.max(0, Math.min(1, (px * dx + py * dy) / lengthSq))
                                         : 0;
                var ex = px - share * dx;
                var ey = py - share * dy;
                var distanceSq = ex * ex + ey * ey;
                if (distanceSq > bestSq) {
                    best = k;
                    bestSq = distanceSq;
                }
            }
            var distance = Math.min(Math.sqrt(bestSq), part[2]);
            keep[best] = distance;
            parts.push([first, best, distance], [best, last, distance]);
        }
        return keep;
    }

    // The trip's line as drawn at the map's zoom.
    function simplifiedLine(trip) {
        var tolerance = ROUTES_SMOOTH_PX / Math.pow(2, map.getZoom());
        var kept = [];
        for (var i = 0; i < trip.latLngs.length; i += 1) {
            if (trip.keep[i] > tolerance) {
                kept.push(trip.latLngs[i]);
            }
        }
        return kept;
    }

    function simplifyRoutes() {
        if (!routesShown || !map || map.getZoom() === routesZoom) {
            return;
        }
        routesZoom = map.getZoom();
        var start = performance.now();
        routesTrips.forEach(function (trip) {
            if (trip.line && trip.latLngs.length > 1) {
                trip.line.setLatLngs(simplifiedLine(trip));
            }
        });
        routesSimplifyMs = performance.now() - start;
    }

    function hoverTrip(line, trip, on) {
        line.setStyle(on ? { color: ROUTES_HOVER_COLOUR, weight: ROUTES_HOVER_WEIGHT_PX,
                             opacity: 1 }
                         : { color: ROUTES_COLOUR, weight: ROUTES_WEIGHT_PX, opacity: 0.75 });
        if (on) {
            line.bringToFront();
            routesHovered = trip.id;
        } else if (routesHovered === trip.id) {
            routesHovered = -1;
        }
    }

    function drawRoutes() {
        if (!map) {
            return;  // drawn once the map exists
        }
        if (routesLayer) {
            routesLayer.remove();
            routesLayer = null;
        }
        routesLines = 0;
        routesHovered = -1;
        routesZoom = -1;
        if (!routesShown) {
            // Off the map while unused, so it never lies over the single trip's route and
            // its clicks; Leaflet puts it back with the first line drawn on it.
            if (map.hasLayer(routesRenderer)) {
                map.removeLayer(routesRenderer);
            }
            return;
        }
        var start = performance.now();
        routesLayer = L.layerGroup();
        routesZoom = map.getZoom();
        routesTrips.forEach(function (trip) {
            var style = {
                renderer: routesRenderer,
                color: ROUTES_COLOUR,
                weight: ROUTES_WEIGHT_PX,
                opacity: 0.75
            };
            // A trip of one point is a dot: a line needs two. Lines come simplified already.
            var line = trip.latLngs.length > 1
                ? L.polyline(simplifiedLine(trip), L.extend(style, { smoothFactor: 0 }))
                : L.circleMarker(trip.latLngs[0], L.extend(style, {
                    radius: 2,
                    fill: true,
                    fillOpacity: 1
                }));
            line.on("click", function (event) {
                L.DomEvent.stopPropagation(event);
                tellTripPoint(trip, nearestPlace(trip, event.layerPoint));
            });
            line.on("mouseover", function () { hoverTrip(line, trip, true); });
            line.on("mouseout", function () { hoverTrip(line, trip, false); });
            trip.line = line;
            routesLayer.addLayer(line);
            routesLines += 1;
        });
        routesEvents.forEach(function (event) {
            L.circleMarker(event.trip.latLngs[event.at], {
                renderer: routesRenderer,
                radius: 4,
                color: "#ff2020",
                weight: 2,
                fillColor: "#ffffff",
                fillOpacity: 1
            }).on("click", function (clicked) {
                L.DomEvent.stopPropagation(clicked);
                tellTripPoint(event.trip, event.at);
            }).addTo(routesLayer);
        });
        routesLayer.addTo(map);
        routesDrawMs = performance.now() - start;
    }

    // Shows the many trips (true) or the single trip's route, car and track (false).
    function showRoutes(value) {
        if (routesShown === value) {
            return;
        }
        routesShown = value;
        drawRoute();
        drawRoutes();
        showFollowButton();
        if (map && position) {
            placePosition();
        }
    }

    window.SetRoutes = function (trips, events, fit) {
        var start = performance.now();
        var read = readTrips(trips);
        if (read === null || !Array.isArray(events) || typeof fit !== "boolean") {
            return;
        }
        var byId = {};
        read.forEach(function (trip) { byId[trip.id] = trip; });
        var marks = [];
        for (var e = 0; e < events.length; e += 1) {
            var event = events[e];
            if (!Array.isArray(event) || event.length !== 2 || !isIndex(event[0]) ||
                !isIndex(event[1])) {
                return;
            }
            var trip = byId[event[0]];
            var at = trip ? placeOfIndex(trip, event[1]) : -1;
            if (at >= 0) {
                marks.push({ trip: trip, at: at });
            }
        }
        read.forEach(function (trip) {
            trip.keep = keepDistances(trip.latLngs);
        });
        routesTrips = read;
        routesEvents = marks;
        if (fit && map && read.length > 0) {
            var south = 90, west = 180, north = -90, east = -180;
            read.forEach(function (trip) {
                trip.latLngs.forEach(function (p) {
                    south = Math.min(south, p[0]);
                    north = Math.max(north, p[0]);
                    west = Math.min(west, p[1]);
                    east = Math.max(east, p[1]);
                });
            });
            map.fitBounds([[south, west], [north, east]],
                          { animate: false, maxZoom: DEFAULT_ZOOM });
        }
        // Drawn once, for the zoom they are shown at.
        if (routesShown) {
            drawRoutes();
        } else {
            showRoutes(true);
        }
        routesCallMs = performance.now() - start;
    };

    window.ClearRoutes = function () {
        routesTrips = [];
        routesEvents = [];
        if (routesShown) {
            showRoutes(false);
        }
    };

    // Where the program's point `index` of trip `id` of SetRoutes is in the page's viewport,
    // in CSS pixels (for checks from the program's side); null without a map or such a point.
    window.MapTripPointPoint = function (id, index) {
        if (!map) {
            return null;
        }
        for (var t = 0; t < routesTrips.length; t += 1) {
            if (routesTrips[t].id === id) {
                var at = placeOfIndex(routesTrips[t], index);
                if (at < 0) {
                    return null;
                }
                var point = map.latLngToContainerPoint(routesTrips[t].latLngs[at]);
                var box = map.getContainer().getBoundingClientRect();
                return [point.x + box.left, point.y + box.top];
            }
        }
        return null;
    };

    function setFollowing(value) {
        if (following === value) {
            return;
        }
        following = value;
        showFollowButton();
        if (value && map && position) {
            map.setView(position, map.getZoom(), { animate: false });
        }
        tellProgram("followChanged", value);
    }

    function showFollowButton() {
        if (followButton) {
            followButton.getContainer().style.display = following || routesShown ? "none" : "";
        }
    }

    function createFollowButton() {
        var control = L.control({ position: "topright" });
        control.onAdd = function () {
            var box = L.DomUtil.create("div", "leaflet-bar follow-control");
            var link = L.DomUtil.create("a", "follow-button", box);
            link.href = "#";
            link.setAttribute("role", "button");
            link.title = texts.followTitle || "";
            link.textContent = texts.follow || "Follow";
            L.DomEvent.disableClickPropagation(box);
            L.DomEvent.on(link, "click", function (event) {
                L.DomEvent.preventDefault(event);
                setFollowing(true);
            });
            box.style.display = "none";
            return box;
        };
        return control;
    }

    function clearPosition() {
        position = null;
        routeFix = -1;
        trackPoints = [];
        if (marker) {
            marker.remove();
            marker = null;
        }
        if (track) {
            track.setLatLngs([]);
        }
        showCoordinates();
    }

    function zoom(step) {
        if (map) {
            if (step > 0) {
                map.zoomIn(1, { animate: false });
            } else {
                map.zoomOut(1, { animate: false });
            }
        } else {
            zoomSteps += step;
        }
    }

    function isNumberText(text) {
        return /^-?\d+(\.\d+)?$/.test(text);
    }

    window.MessageReceived = function (text) {
        var parts = String(text).split(",");
        if (parts.length !== 2 || !isNumberText(parts[0]) || !isNumberText(parts[1])) {
            return;
        }
        if (parts[0] === "-1" && parts[1] === "-1") {
            clearPosition();
            return;
        }
        if (parts[0] === "0" && (parts[1] === "1" || parts[1] === "-1")) {
            zoom(parts[1] === "1" ? 1 : -1);
            return;
        }
        var latitude = Number(parts[0]);
        var longitude = Number(parts[1]);
        if (Math.abs(latitude) > 90 || Math.abs(longitude) > 180) {
            return;
        }
        position = [latitude, longitude];
        trackPoints.push(position);
        showCoordinates();
        placePosition();
    };

    // Sends a text to the program, which shows it to the user.
    window.SendToProgram = function (text) {
        if (viewer) {
            viewer.postMessage(String(text));
        }
    };

    // What the page shows, for checks from the program's side.
    window.MapState = function () {
        return {
            leaflet: map !== null,
            marker: marker ? [marker.getLatLng().lat, marker.getLatLng().lng] : null,
            trackLength: trackPoints.length,
            tilesLoaded: tilesLoaded,
            zoom: map ? map.getZoom() : DEFAULT_ZOOM + zoomSteps,
            offline: offline,
            coordinates: byId("coords") ? byId("coords").textContent : "",
            notice: offline ? texts.offline || "" : "",
            centre: map ? [map.getCenter().lat, map.getCenter().lng] : null,
            routeLength: routePoints.length,
            routeSegments: routeSegments,
            routeEvents: routeEvents.slice(),
            routeFix: routeFix,
            legend: legend ? legend.getContainer().textContent : "",
            following: following,
            followButton: followButton !== null &&
                followButton.getContainer().style.display !== "none",
            routeShown: routeLayer !== null,
            routesShown: routesShown,
            routesTrips: routesTrips.length,
            routesLines: routesLines,
            routesMarks: routesEvents.length,
            routesHovered: routesHovered,
            routesDrawMs: routesDrawMs,
            routesCallMs: routesCallMs,
            routesSimplifyMs: routesSimplifyMs,
            routesPointsDrawn: routesTrips.reduce(function (sum, trip) {
                return sum + (trip.line && trip.line.getLatLngs ? trip.line.getLatLngs().length : 0);
            }, 0)
        };
    };

    // Where fix `fix` of the route is in the page's viewport, in CSS pixels (for checks
    // from the program's side); null without a map or such a fix.
    window.MapRouteFixPoint = function (fix) {
        if (!map || fix < 0 || fix >= routePoints.length) {
            return null;
        }
        var point = map.latLngToContainerPoint([routePoints[fix][0], routePoints[fix][1]]);
        var box = map.getContainer().getBoundingClientRect();
        return [point.x + box.left, point.y + box.top];
    };

    function connectProgram() {
        if (typeof QWebChannel === "undefined" || typeof qt === "undefined" ||
            !qt.webChannelTransport) {
            return;  // opened outside the program
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            viewer = channel.objects.viewer || null;
            if (viewer) {
                viewer.ready();
            }
        });
    }

    function start() {
        if (texts.title) {
            document.title = texts.title;
        }
        showCoordinates();
        initMap();
        connectProgram();
    }

    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", start);
    } else {
        start();
    }
})();
