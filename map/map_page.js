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
// The page reaches the program through the web channel object `viewer`: ready() once this
// script takes calls, postMessage(text) for a text the program shows to the user,
// routeClicked(fix) for a click on the route, followChanged(following) when following the
// car stops or starts again.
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
        // Only the user drags the map: it stops following the car.
        map.on("dragstart", function () {
            setFollowing(false);
        });
        drawRoute();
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
        if (routePoints.length === 0) {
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

    function setFollowing(value) {
        if (following === value) {
            return;
        }
        following = value;
        if (followButton) {
            followButton.getContainer().style.display = value ? "none" : "";
        }
        if (value && map && position) {
            map.setView(position, map.getZoom(), { animate: false });
        }
        tellProgram("followChanged", value);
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
                followButton.getContainer().style.display !== "none"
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
